// Hand-built compiled programs for linker and engine tests: x86-64 code in the script's convention
// (4-byte argument slots, `ret n`), the labels, exports and fix-ups a compilation would leave, and a
// way to hand them to an engine as if its compiler had produced them.
#pragma once
#include "script/engine/qiva_script.h"
#include "script/engine/script_tables.h"
#include "support/x64_emitter.h"

#include <cstdint>
#include <string>
#include <vector>

struct TScriptCodeBuilder {
    x64::Emitter E{0}; // compile-time origin 0: every address is an offset until linked
    TScriptTables Tables;

    uint32_t Here() const { return uint32_t(E.Size()); }
    void Mark(const std::string& label) { Tables.Labels.push_back({label, Here()}); }
    void Export(const std::string& name) {
        Tables.Exports.push_back({name, Here()});
        Mark(name);
    }
    // A zero 4-byte field the linker fills.
    void Field(uint8_t kind, const std::string& target, int32_t addend = 0) {
        Tables.Fixups.push_back({kind, target, Here(), addend});
        E.dd(0);
    }
    void Call(uint8_t kind, const std::string& target) {
        E.db(0xE8);
        Field(kind, target);
    }
    void Jump(const std::string& label) {
        E.db(0xE9);
        Field(kFixupRelativeLabel, label);
    }
    // A 4-byte argument slot, as generated code pushes one.
    void PushSlot(uint32_t value) {
        E.sub(x64::RSP, 4);
        E.mov(x64::dword_ptr(x64::mem(x64::RSP)), int32_t(value));
    }
    void PushEax() {
        E.sub(x64::RSP, 4);
        E.mov(x64::dword_ptr(x64::mem(x64::RSP)), x64::EAX);
    }
    void PushEngine() {
        E.sub(x64::RSP, 4);
        E.db(0xC7); // mov dword [rsp], imm32
        E.db(0x04);
        E.db(0x24);
        Field(kFixupEngine, "");
    }
    // mov eax, [label + addend]
    void LoadGlobal(const std::string& label, int32_t addend = 0) {
        E.db(0x8B);
        E.db(0x04);
        E.db(0x25);
        Field(kFixupAbsoluteLabel, label, addend);
    }
    // mov [label + addend], eax
    void StoreGlobal(const std::string& label, int32_t addend = 0) {
        E.db(0x89);
        E.db(0x04);
        E.db(0x25);
        Field(kFixupAbsoluteLabel, label, addend);
    }
    void Enter() {
        E.push(x64::RBP);
        E.mov(x64::RBP, x64::RSP);
    }
    void Leave(uint16_t argumentBytes = 0) {
        E.mov(x64::RSP, x64::RBP);
        E.pop(x64::RBP);
        if (argumentBytes)
            E.ret(argumentBytes);
        else
            E.ret();
    }
    // The data area: "CodeEnd", then one labelled 4-byte variable per name.
    void Data(const std::vector<std::string>& names) {
        Mark("CodeEnd");
        for (const std::string& n : names) {
            Tables.Variables.push_back({n, Here()});
            Mark(n);
            E.dd(0);
        }
    }
    void Data(std::initializer_list<const char*> names) {
        Data(std::vector<std::string>(names.begin(), names.end()));
    }

    // Hands the program to the engine (natives and imports already in its tables stay) and links.
    bool LinkInto(TQivaScript& engine) const {
        engine.CodeBuffer().SetText(std::string(reinterpret_cast<const char*>(E.Data()), E.Size()));
        TScriptTables& t = engine.Tables();
        t.Labels.insert(t.Labels.end(), Tables.Labels.begin(), Tables.Labels.end());
        t.Exports.insert(t.Exports.end(), Tables.Exports.begin(), Tables.Exports.end());
        t.Variables.insert(t.Variables.end(), Tables.Variables.begin(), Tables.Variables.end());
        t.Fixups.insert(t.Fixups.end(), Tables.Fixups.begin(), Tables.Fixups.end());
        t.Imports.insert(t.Imports.end(), Tables.Imports.begin(), Tables.Imports.end());
        return engine.LinkCompiledCode();
    }
};

// A signature of `count` 4-byte integer parameters.
inline TRoutineSignature IntSignature(size_t count, bool stdCall = false) {
    TRoutineSignature s;
    s.Declared = true;
    s.StdCall = stdCall;
    s.Parameters.assign(count, TRoutineParameter{});
    return s;
}
