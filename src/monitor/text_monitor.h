// TTextMonitor: the monitor's command language, VICE's names and syntax for what it offers. Numbers
// are hexadecimal ("$" allowed), "+" makes one decimal, and a label (".name" or "name") stands for
// its address.
//
//   m [FROM [TO]]          memory in hex and as text          d [FROM [TO]]   disassembly
//   a ADDR [INSTRUCTION]   assemble (without an instruction: one line each until an empty one)
//   r [REG = VALUE, ...]   registers, shown or set (A X Y PC SP FL)
//   g [ADDR]   x           run on (from ADDR)
//   z [N]  n [N]  ret      step, step over subroutines, step out
//   until ADDR (un)        run to ADDR
//   break [ADDR [TO]] [if COND]           execution breakpoint, or the checkpoint list
//   watch [load|store] ADDR [TO] [if COND] watchpoint
//   del [N]  enable N  disable N  ignore N COUNT  cond N if COND
//   l "FILE" 0 [ADDR]  s "FILE" 0 FROM TO   program file (load address first) in and out
//   bl "FILE" 0 ADDR   bs "FILE" 0 FROM TO  binary file in and out
//   ll "FILE"          VICE label file      screen   the text screen   reset   help
//
// Execute answers one line; a command that runs the machine sets Running, and once the machine
// stopped again StopText tells where.
#pragma once
#include <string>

class TMonitor;

class TTextMonitor {
  public:
    explicit TTextMonitor(TMonitor& monitor) : Monitor(monitor) {}

    // Runs one command line; returns its output (lines ending in '\n').
    std::string Execute(const std::string& line);
    // The prompt: "(C:$0810) ", or the next address while assembling.
    std::string Prompt() const;
    // Where the machine stopped, as the monitor shows it on entry: the stop's reason and the
    // instruction at the PC.
    std::string StopText();

    bool Running = false; // the last command ran the machine on

  private:
    std::string Assemble(uint16_t address, const std::string& text);

    TMonitor& Monitor;
    uint16_t NextMemory = 0;
    uint16_t NextDisassembly = 0;
    int32_t AssembleAt = -1; // assembly mode: the address of the next line
    bool HaveMemory = false, HaveDisassembly = false;
};
