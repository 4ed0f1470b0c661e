#include "host/script_host.h"

#include "host/desktop_settings.h"

#include "assembler/assembler.h"
#include "assembler/assembler_natives.h"
#include "cpu/cpu.h"
#include "host/line_tick.h"
#include "loaders/cartridge_loader.h"
#include "loaders/program_loader.h"
#include "loaders/tape_loader.h"
#include "machine/c64_core.h"
#include "machine/key_feed.h"
#include "machine/sound_output.h"
#include "media/disk_drive.h"
#include "script/engine/qiva_script.h"
#include "script/engine/script_entry.h"
#include "script/link/direct_native.h"
#include "script/runtime/builtin_natives.h"
#include "script/runtime/script_strings.h"
#include "snapshot/snapshot.h"
#include "sound/sid.h"
#include "support/x64_emitter.h"
#include "video/png_writer.h"
#include "video/vic.h"

#include <cstdio>
#include <memory>

namespace {

struct TScriptHost {
    TScriptHostSettings Settings;
    TQivaScript* Engine = nullptr;
    void* TrapFunction = nullptr;
    uint64_t FrameLimit = UINT64_MAX; // Settings.FrameLimit, or no limit
};

TScriptHost Binding;

TC64Core& Machine() {
    return *C64;
}

// --- Natives. Arguments in declaration order; a string is the engine's 32-bit reference, borrowed;
// a string result is a new reference the script owns.

int32_t NativeParamCount() {
    return Binding.Settings.ScriptFile.empty() ? 0 : int32_t(1 + Binding.Settings.ScriptArguments.size());
}

uint32_t NativeParamStr(int32_t number) {
    const TScriptHostSettings& s = Binding.Settings;
    if (number == 0) return StringFromText(s.ProgramPath);
    if (s.ScriptFile.empty() || number < 0) return 0;
    if (number == 1) return StringFromText(s.ScriptFile);
    size_t index = size_t(number) - 2;
    return index < s.ScriptArguments.size() ? StringFromText(s.ScriptArguments[index]) : 0;
}

// Called once per raster line by the main loop: the quit flag and the frame limit in one test.
int32_t NativeShouldExit() {
    return Host.QuitFlag | int32_t(Host.Frames >= Binding.FrameLimit);
}

// NativeShouldExit as script-convention code: the main loop asks once per raster line, and a few
// loads cost less than the adapter and host call around the C++ function.
std::string ShouldExitCode() {
    using namespace x64;
    Emitter e(0);
    e.mov(R11Q, uint64_t(reinterpret_cast<uintptr_t>(&Host.Frames)));
    e.mov(RAX, qword_ptr(mem(R11Q)));
    e.mov(R11Q, uint64_t(reinterpret_cast<uintptr_t>(&Binding.FrameLimit)));
    e.cmp(RAX, qword_ptr(mem(R11Q)));
    e.setcc(TCond::AE, AL);
    e.movzx(EAX, AL);
    e.mov(R11Q, uint64_t(reinterpret_cast<uintptr_t>(&Host.QuitFlag)));
    e.or_(AL, byte_ptr(mem(R11Q)));
    e.ret();
    return std::string(reinterpret_cast<const char*>(e.Data()), e.Size());
}

// Reached instead of EmulateLine once the frame limit has passed: the run ends as the main loop's
// ShouldExit would have ended it.
DIRECT_NATIVE void StopAtFrameLimit() {
    StopScript(0);
}

// EmulateLine without an adapter: the main loop calls it once per raster line. A script that never
// asks ShouldExit still ends at the frame limit:
//   mov r11,&Host.Frames / mov rax,[r11] / mov r11,&FrameLimit / cmp rax,[r11] / jae stop
//   mov r11,EmulateLineFromScript / jmp r11 / stop: mov r11,StopAtFrameLimit / jmp r11
std::string EmulateLineCode() {
    using namespace x64;
    Emitter e(0);
    e.mov(R11Q, uint64_t(reinterpret_cast<uintptr_t>(&Host.Frames)));
    e.mov(RAX, qword_ptr(mem(R11Q)));
    e.mov(R11Q, uint64_t(reinterpret_cast<uintptr_t>(&Binding.FrameLimit)));
    e.cmp(RAX, qword_ptr(mem(R11Q)));
    Label stop = e.NewLabel();
    e.jcc_short(TCond::AE, stop);
    e.mov(R11Q, uint64_t(reinterpret_cast<uintptr_t>(&EmulateLineFromScript)));
    e.jmp(R11Q);
    e.Bind(stop);
    e.mov(R11Q, uint64_t(reinterpret_cast<uintptr_t>(&StopAtFrameLimit)));
    e.jmp(R11Q);
    return std::string(reinterpret_cast<const char*>(e.Data()), e.Size());
}

void NativeAllocConsole() {} // standard input and output are the terminal already
void NativeFreeConsole() {}

void NativeReset() {
    Machine().Reset();
}

void NativeLoadD64(uint32_t fileName) {
    TDiskDrive& drive = Machine().Drive;
    if (!drive.Image.IsOpen()) return;
    drive.OpenRead(8, StringText(fileName));
}

void NativeAttachCartridge(uint32_t fileName) {
    std::string problem;
    if (!AttachCartridge(Machine(), StringText(fileName), problem)) ShowNotice(problem);
}

void NativeSaveCartridge(uint32_t fileName) {
    std::string problem;
    if (!SaveCartridge(Machine(), StringText(fileName), problem)) ShowNotice(problem);
}

int32_t NativeSaveSnapshot(uint32_t fileName) {
    std::string problem;
    if (SaveSnapshot(Machine(), StringText(fileName), problem)) return 1;
    ShowNotice(problem);
    return 0;
}

int32_t NativeLoadSnapshot(uint32_t fileName) {
    std::string problem, warning;
    const bool loaded = LoadSnapshot(Machine(), StringText(fileName), problem, warning);
    if (!loaded || !warning.empty()) ShowNotice(loaded ? warning : problem);
    return loaded ? 1 : 0;
}

void NativeDetachCartridge() {
    DetachCartridge(Machine());
}

void NativeAttachTape(uint32_t fileName) {
    std::string problem, repair;
    if (!AttachTape(Machine(), StringText(fileName), problem, &repair)) ShowNotice(problem);
    if (!repair.empty()) ShowNotice(repair);
}

void NativeDetachTape() {
    DetachTape(Machine());
}

void NativePlayTape() {
    Machine().PressPlay();
}

void NativeStopTape() {
    Machine().StopTape();
}

void NativeRewindTape() {
    Machine().RewindTape();
}

int32_t NativeTapeCounter() {
    TC64Core& m = Machine();
    return m.Tape.Loaded() ? m.Tape.Counter(m.Cycle()) : -1;
}

int32_t NativeFreezeCartridge() {
    return Machine().FreezeCartridge() ? 1 : 0;
}

void NativeLoadPRG(uint32_t fileName) {
    std::string problem;
    if (!LoadProgramFile(Machine(), StringText(fileName), &problem)) ShowNotice(problem);
}

void NativeSetKeyBuffer(uint32_t keys) {
    TKeyFeed& feed = Machine().KeyFeed;
    feed.Keys = StringText(keys);
    feed.KernalKeys.clear();
    feed.LineCounter = 0;
}

void NativeSetKernalKeyBuffer(uint32_t keys) {
    TKeyFeed& feed = Machine().KeyFeed;
    feed.KernalKeys = StringText(keys);
    feed.Keys.clear();
    feed.LineCounter = 0;
}

// A key is held for at least one raster line: an interval below 1 is refused.
void NativeSetKeySpeed(int32_t rasterLinesInterval) {
    if (rasterLinesInterval < 1) return FailScript("SetKeySpeed: the interval must be 1 raster line or more");
    Machine().KeyFeed.Interval = rasterLinesInterval;
}

// The video chips of the C64 have lines of 63 (6569, PAL), 64 (6567R56A) or 65 cycles (6567R8,
// 6572); a bad line leaves the processor part of them. Other timings are refused.
void NativeSetVIC(int32_t active, int32_t rasterLineCycles, int32_t badLineCycles) {
    if (rasterLineCycles < 63 || rasterLineCycles > 65 || badLineCycles < 1 ||
        badLineCycles > rasterLineCycles)
        return FailScript("SetVIC: a line has 63 to 65 cycles, a bad line 1 to as many as a line");
    TVIC& vic = *Machine().VIC;
    vic.Active = active != 0;
    vic.RasterLineCycles = rasterLineCycles;
    vic.BadLineCycles = badLineCycles;
    Machine().Sound->StandardTiming = rasterLineCycles == 63 && badLineCycles == 23;
}

void NativeSetDebugCart(int32_t active) {
    Machine().DebugCart = active != 0;
}

// The run ends with status 1 once this many more cycles have passed; 0 or less: no limit.
void NativeSetCycleLimit(int32_t cycles) {
    TC64Core& m = Machine();
    m.CycleLimit = cycles > 0 ? m.LineEnd + cycles : INT64_MAX;
}

void NativeSetCIAModel(int32_t model) {
    if (model != 0 && model != 1) return FailScript("SetCIAModel: the model is 0 (6526) or 1 (6526A)");
    Machine().SetCIAModel(model == 1);
}

// 0 the high-level drive, 1 the true drive, 2 automatic; returns the mode in force afterwards.
int32_t NativeSetDriveMode(int32_t mode) {
    if (mode < 0 || mode > 2) {
        FailScript("SetDriveMode: the mode is 0 (virtual), 1 (true drive) or 2 (automatic)");
        return 0;
    }
    Machine().SetDriveMode(mode);
    return Machine().DriveMode();
}

void NativeSetSIDModel(int32_t model) {
    if (model != 6581 && model != 8580) return FailScript("SetSIDModel: the model is 6581 or 8580");
    Machine().SID->Model = model;
}

void NativeSetVICModel(int32_t model) {
    if (model != 6569 && model != 8565) return FailScript("SetVICModel: the model is 6569 or 8565");
    Machine().VIC->Model = uint16_t(model);
}

// A paddle pair on control port 1 or 2: X and Y 0-255 (the count POTX and POTY read), -1 for none.
void NativeSetPaddles(int32_t port, int32_t x, int32_t y) {
    if (port != 1 && port != 2) return FailScript("SetPaddles: the port is 1 or 2");
    if (x < -1 || x > 255 || y < -1 || y > 255)
        return FailScript("SetPaddles: a paddle is 0-255, or -1 for none");
    Machine().Paddle[port - 1][0] = x;
    Machine().Paddle[port - 1][1] = y;
}

void NativeSetSID(int32_t active) {
    Machine().Sound->SetSID(active != 0);
}

void NativeSetSpeedThrottling(int32_t active) {
    Machine().Sound->SpeedThrottling = active != 0;
}

void NativeSetFrameSkip(int32_t frameSkip) {
    Machine().VIC->SetFrameSkip(uint32_t(frameSkip));
}

void NativeSetCPU(int32_t a, int32_t x, int32_t y, int32_t s, int32_t p, int32_t pc, int32_t halted) {
    TCPU& cpu = *Machine().CPU;
    cpu.A = uint8_t(a);
    cpu.X = uint8_t(x);
    cpu.Y = uint8_t(y);
    cpu.S = uint8_t(s);
    cpu.P = uint8_t(p);
    cpu.PC = uint16_t(pc);
    cpu.Halted = halted != 0 ? -1 : 0;
}

void NativeGetCPU(uint32_t a, uint32_t x, uint32_t y, uint32_t s, uint32_t p, uint32_t pc, uint32_t halted) {
    const TCPU& cpu = *Machine().CPU;
    auto store = [](uint32_t address, int32_t value) {
        if (address) *reinterpret_cast<int32_t*>(uintptr_t(address)) = value;
    };
    store(a, cpu.A);
    store(x, cpu.X);
    store(y, cpu.Y);
    store(s, cpu.S);
    store(p, cpu.P);
    store(pc, cpu.PC);
    store(halted, cpu.Halted);
}

void NativePoke(int32_t address, int32_t value) {
    Machine().CPU->WriteByte(uint32_t(address) & 0xFFFF, uint8_t(value));
}

int32_t NativePeek(int32_t address) {
    return Machine().CPU->ReadByte(uint32_t(address) & 0xFFFF);
}

void NativePush(int32_t value) {
    Machine().CPU->Push(uint8_t(value));
}

int32_t NativePop() {
    return Machine().CPU->Pop();
}

void LoadAssembled(TQivaStream& program) {
    LoadProgram(Machine(), &program, 8);
}

int32_t NativeAssemble(uint32_t source) {
    return AssembleSourceText(StringText(source), LoadAssembled);
}

int32_t NativeAssembleFile(uint32_t sourceFileName) {
    return AssembleSourceFile(StringText(sourceFileName), LoadAssembled);
}

int32_t NativeAssembleToFile(uint32_t source, uint32_t destFileName) {
    return AssembleSourceTextToFile(StringText(source), StringText(destFileName));
}

int32_t NativeAssembleFileToFile(uint32_t sourceFileName, uint32_t destFileName) {
    return AssembleSourceFileToFile(StringText(sourceFileName), StringText(destFileName));
}

uint32_t NativeAssemblerErrors() {
    return StringFromText(AssemblerErrors());
}

// --- Natives for automated checks of C64 software.

// Ends the run at once with the status.
void NativeQuit(int32_t status) {
    RequestQuit();
    StopScript(status);
}

int32_t NativeSaveScreenshot(uint32_t fileName) {
    return WriteFramePNG(*Machine().VIC, StringText(fileName), ShownPalette()) ? 1 : 0;
}

uint32_t NativeScreenText() {
    return StringFromText(ScreenAsText());
}

int32_t NativeAttachDisk(uint32_t fileName) {
    TDiskDrive& drive = Machine().Drive;
    drive.DetachDisk();
    drive.ImageName = StringText(fileName);
    return drive.AttachDisk() ? 1 : 0;
}

void NativeRunFrames(int32_t frames) {
    uint64_t end = Host.Frames + uint64_t(frames < 0 ? 0 : frames);
    while (Host.Frames < end && !NativeShouldExit())
        EmulateLine();
}

// Trap numbers 8-255 go to the script's `void OpcodeTrap(int n)`.
void CallOpcodeTrap(void*, int32_t trapNumber) {
    if (Binding.Engine && Binding.TrapFunction)
        Binding.Engine->CallAddress(Binding.TrapFunction, {uint32_t(trapNumber)});
}

// A host native that ends the run once the frame limit has passed, before it does anything: a
// script that never asks ShouldExit ends at its next native call (Quit keeps its own status).
template <auto F>
struct TFrameLimited;
template <class R, class... A, R (*F)(A...)>
struct TFrameLimited<F> {
    static R Call(A... arguments) {
        if (Host.Frames >= Binding.FrameLimit) StopScript(0);
        return F(arguments...);
    }
};
template <auto F>
void* Limited() {
    return reinterpret_cast<void*>(&TFrameLimited<F>::Call);
}

template <class F>
void* Address(F* f) {
    return reinterpret_cast<void*>(f);
}

// The prelude: two constants and the keyboard tables and RAM as byte arrays at their host addresses.
void BuildPrelude(TQivaScript&, std::string& prelude) {
    TC64Core& m = Machine();
    auto address = [](const void* p) { return std::to_string(uint32_t(uintptr_t(p))); };
    prelude = "#define paramcountconst " + std::to_string(NativeParamCount()) + "\r\n";
    prelude += "#define vicrasterlines 312\r\n";
    prelude += "byte *KeyRevMatrix[8];KeyRevMatrix=" + address(m.KeyRevMatrix) + ";\r\n";
    prelude += "byte *KeyMatrix[8];KeyMatrix=" + address(m.KeyMatrix) + ";\r\n";
    prelude += "byte *RAM[65536];RAM=" + address(m.CPU->Ram) + ";\r\n"; // RAM[65535] is $FFFF
}

void RegisterNatives(TQivaScript& engine) {
    for (const TScriptHostNative& n : ScriptHostNatives())
        if (n.MachineCode)
            engine.AddNativeCode(n.Name, n.MachineCode());
        else
            engine.AddNative(n.Name, n.Address);
}

void DeclareNatives(TQivaScript& engine) {
    for (const TScriptHostNative& n : ScriptHostNatives())
        engine.AddSource(n.Declaration);
}

// Screen code to ASCII: @ A-Z [ \ ] up-arrow left-arrow, then blank and the punctuation row.
char ScreenCodeChar(uint8_t code) {
    code &= 0x7F; // reverse video shows the same character
    if (code < 0x20) return code == 0 ? '@' : code < 0x1B ? char('A' + code - 1) : "[\\]^_"[code - 0x1B];
    if (code < 0x40) return char(code);
    return '.';
}

} // namespace

const std::vector<TScriptHostNative>& ScriptHostNatives() {
    static const std::vector<TScriptHostNative> natives = {
        {"paramcount", Limited<NativeParamCount>(), "native stdcall int paramcount();"},
        {"paramstr", Limited<NativeParamStr>(), "native stdcall string paramstr(int paramno);"},
        {"EmulateLine", Address(EmulateLine), "native stdcall void EmulateLine();", EmulateLineCode},
        {"ShouldExit", Address(NativeShouldExit), "native stdcall int ShouldExit();", ShouldExitCode},
        {"AllocConsole", Limited<NativeAllocConsole>(), "native stdcall void AllocConsole();"},
        {"FreeConsole", Limited<NativeFreeConsole>(), "native stdcall void FreeConsole();"},
        {"Reset", Limited<NativeReset>(), "native stdcall void Reset();"},
        {"LoadD64", Limited<NativeLoadD64>(), "native stdcall void LoadD64(string filename);"},
        {"LoadPRG", Limited<NativeLoadPRG>(), "native stdcall void LoadPRG(string filename);"},
        {"AttachCartridge", Limited<NativeAttachCartridge>(),
         "native stdcall void AttachCartridge(string filename);"},
        {"DetachCartridge", Limited<NativeDetachCartridge>(), "native stdcall void DetachCartridge();"},
        {"FreezeCartridge", Limited<NativeFreezeCartridge>(), "native stdcall int FreezeCartridge();"},
        {"SaveCartridge", Limited<NativeSaveCartridge>(),
         "native stdcall void SaveCartridge(string filename);"},
        {"SaveSnapshot", Limited<NativeSaveSnapshot>(), "native stdcall int SaveSnapshot(string filename);"},
        {"LoadSnapshot", Limited<NativeLoadSnapshot>(), "native stdcall int LoadSnapshot(string filename);"},
        {"AttachTape", Limited<NativeAttachTape>(), "native stdcall void AttachTape(string filename);"},
        {"DetachTape", Limited<NativeDetachTape>(), "native stdcall void DetachTape();"},
        {"PlayTape", Limited<NativePlayTape>(), "native stdcall void PlayTape();"},
        {"StopTape", Limited<NativeStopTape>(), "native stdcall void StopTape();"},
        {"RewindTape", Limited<NativeRewindTape>(), "native stdcall void RewindTape();"},
        {"TapeCounter", Limited<NativeTapeCounter>(), "native stdcall int TapeCounter();"},
        {"SetKeyBuffer", Limited<NativeSetKeyBuffer>(),
         "native stdcall void SetKeyBuffer(string KeyBuffer);"},
        {"SetKernalKeyBuffer", Limited<NativeSetKernalKeyBuffer>(),
         "native stdcall void SetKernalKeyBuffer(string KeyBuffer);"},
        {"SetKeySpeed", Limited<NativeSetKeySpeed>(),
         "native stdcall void SetKeySpeed(int RasterLinesInterval);"},
        {"SetVIC", Limited<NativeSetVIC>(),
         "native stdcall void SetVIC(int Active,int RasterLineCycles,int BadLineCycles);"},
        {"SetSID", Limited<NativeSetSID>(), "native stdcall void SetSID(int Active);"},
        {"SetSpeedThrottling", Limited<NativeSetSpeedThrottling>(),
         "native stdcall void SetSpeedThrottling(int Active);"},
        {"SetFrameSkip", Limited<NativeSetFrameSkip>(), "native stdcall void SetFrameSkip(int FrameSkip);"},
        {"SetCPU", Limited<NativeSetCPU>(),
         "native stdcall void SetCPU(int A,int X,int Y,int S,int P,int PC,int Halted);"},
        {"GetCPU", Limited<NativeGetCPU>(),
         "native stdcall void GetCPU(int *A,int *X,int *Y,int *S,int *P,int *PC,int *Halted);"},
        {"Poke", Limited<NativePoke>(), "native stdcall void Poke(int Address,int Value);"},
        {"Peek", Limited<NativePeek>(), "native stdcall int Peek(int Address);"},
        {"Push", Limited<NativePush>(), "native stdcall void Push(int Value);"},
        {"Pop", Limited<NativePop>(), "native stdcall int Pop();"},
        {"Assemble", Limited<NativeAssemble>(), "native stdcall int Assemble(string Source);"},
        {"AssembleFile", Limited<NativeAssembleFile>(),
         "native stdcall int AssembleFile(string SourceFileName);"},
        {"AssembleToFile", Limited<NativeAssembleToFile>(),
         "native stdcall int AssembleToFile(string Source,string DestFileName);"},
        {"AssembleFileToFile", Limited<NativeAssembleFileToFile>(),
         "native stdcall int AssembleFileToFile(string SourceFileName,string DestFileName);"},
        {"AssemblerErrors", Limited<NativeAssemblerErrors>(), "native stdcall string AssemblerErrors();"},
        // Additions for automated checks.
        {"Quit", Address(NativeQuit), "native stdcall void Quit(int ExitStatus);"},
        {"SaveScreenshot", Limited<NativeSaveScreenshot>(),
         "native stdcall int SaveScreenshot(string FileName);"},
        {"ScreenText", Limited<NativeScreenText>(), "native stdcall string ScreenText();"},
        {"AttachDisk", Limited<NativeAttachDisk>(), "native stdcall int AttachDisk(string FileName);"},
        {"RunFrames", Limited<NativeRunFrames>(), "native stdcall void RunFrames(int Frames);"},
        {"SetDebugCart", Limited<NativeSetDebugCart>(), "native stdcall void SetDebugCart(int Active);"},
        {"SetCycleLimit", Limited<NativeSetCycleLimit>(), "native stdcall void SetCycleLimit(int Cycles);"},
        {"SetCIAModel", Limited<NativeSetCIAModel>(), "native stdcall void SetCIAModel(int Model);"},
        {"SetSIDModel", Limited<NativeSetSIDModel>(), "native stdcall void SetSIDModel(int Model);"},
        {"SetVICModel", Limited<NativeSetVICModel>(), "native stdcall void SetVICModel(int Model);"},
        {"SetPaddles", Limited<NativeSetPaddles>(), "native stdcall void SetPaddles(int Port,int X,int Y);"},
        {"SetDriveMode", Limited<NativeSetDriveMode>(), "native stdcall int SetDriveMode(int Mode);"},
    };
    return natives;
}

std::string NativeDeclarationsText() {
    std::string text = "// The emulator's natives\n";
    for (const TScriptHostNative& n : ScriptHostNatives())
        text += std::string(n.Declaration) + "\n";
    text += "// Built-in natives of the script language\n";
    for (const TBuiltinNative& n : BuiltinNatives())
        if (*n.Declaration) text += std::string(n.Declaration) + "\n";
    return text;
}

std::string ScreenAsText() {
    std::string text;
    const uint8_t* matrix = C64 && C64->VIC ? C64->VIC->MatrixBase : nullptr;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 40; ++column)
            text += matrix ? ScreenCodeChar(matrix[row * 40 + column]) : ' ';
        text += '\n';
    }
    return text;
}

bool StartScriptHost(const TScriptHostSettings& settings, std::string& errors) {
    StopScriptHost();
    Binding.Settings = settings;
    Binding.FrameLimit = settings.FrameLimit >= 0 ? uint64_t(settings.FrameLimit) : UINT64_MAX;
    Binding.Engine = new TQivaScript("", "");
    TQivaScript& engine = *Binding.Engine;
    engine.ConsoleOutput = true;
    engine.AlignVariables = false;
    engine.DebugMode = false;
    engine.OnPredefine = BuildPrelude;
    engine.OnRegisterNatives = RegisterNatives;
    engine.OnDeclareNatives = DeclareNatives;
    bool compiled = settings.ScriptFile.empty() ? engine.Compile(kStartupScript, "")
                                                : engine.CompileFile(settings.ScriptFile);
    if (!compiled) {
        errors = engine.ErrorText();
        return false;
    }
    Binding.TrapFunction = engine.GetFunctionAddress("OpcodeTrap");
    if (Binding.TrapFunction && C64) {
        C64->CPU->OpcodeTrap = CallOpcodeTrap;
        C64->CPU->OpcodeTrapContext = nullptr;
    }
    return true;
}

int RunScriptHost() {
    if (!Binding.Engine || !Binding.Engine->Compiled()) return 0;
    TQivaScript& engine = *Binding.Engine;
    engine.Run();
    if (!engine.RunError().empty()) {
        std::fflush(stdout); // what the script printed comes first
        std::fprintf(stderr, "%s\n", engine.RunError().c_str());
        return kRunTimeErrorStatus;
    }
    return engine.ExitCode();
}

void StopScriptHost() {
    if (C64 && C64->CPU->OpcodeTrap == CallOpcodeTrap) C64->CPU->OpcodeTrap = nullptr;
    delete Binding.Engine;
    Binding.Engine = nullptr;
    Binding.TrapFunction = nullptr;
}
