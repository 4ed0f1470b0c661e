// Sets an environment variable (or unsets it for nullopt) for the lifetime of the object, then puts
// back what was there.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

class TScopedEnv {
  public:
    TScopedEnv(const char* name, std::optional<std::string> value) : Name(name) {
        if (const char* old = std::getenv(name)) Old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~TScopedEnv() {
        if (Old)
            setenv(Name, Old->c_str(), 1);
        else
            unsetenv(Name);
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

  private:
    const char* Name;
    std::optional<std::string> Old;
};
