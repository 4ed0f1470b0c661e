// Sets an environment variable (or unsets it for nullopt) for the lifetime of the object, then puts
// back what was there.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

class TScopedEnv {
  public:
    TScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~TScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};
