#include "assembler/passes.h"

#include "assembler/instruction_encoder.h"
#include "assembler/run_state.h"
#include "assembler/term.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace {

class TPassVisitor {
  public:
    explicit TPassVisitor(TAsmRun& run) : AsmRun(run), Messages(run.Messages) {
        // Names shown in messages: included files are already resolved paths, the in-memory
        // source and macro names are resolved against the base folder.
        for (int32_t i = 0; i < run.Files.Count(); ++i) {
            const TAssemblerFile& f = run.Files[i];
            Names.push_back(f.Resolved ? f.Name : ResolvePath(run.BaseFolder, f.Name));
        }
    }

    void Run() {
        const int32_t a0 = AsmRun.Address;
        for (int pass = 1; pass <= kAssemblerPasses && !Stopped; ++pass) {
            Output = pass == kAssemblerPasses;
            if (Output) {
                Settled.resize(size_t(AsmRun.Labels.Count()));
                for (int32_t i = 0; i < AsmRun.Labels.Count(); ++i)
                    Settled[size_t(i)] = AsmRun.Labels[i].Value;
                LastSet.assign(size_t(AsmRun.Labels.Count()), nullptr);
            }
            AsmRun.Address = a0;
            Visit(AsmRun.Statements);
        }
        if (AsmRun.Address > AsmRun.HighestAddress) AsmRun.HighestAddress = AsmRun.Address;
        if (Messages.Empty()) CheckSettled();
        Messages.SetUnknownLocation(); // the names go with this visitor
    }

  private:
    TAsmRun& AsmRun;
    TAsmMessages& Messages;
    std::vector<std::string> Names;
    bool Output = false;
    bool Stopped = false;                  // an endless loop or a flood of messages ends the passes early
    int LoopDepth = 0;                     // loop bodies being visited
    const TStatement* InnerLoop = nullptr; // the innermost loop running
    int64_t LoopWork = 0;                  // work done by loops so far
    // Label values before the output pass, and the statement that set each label last in it.
    std::vector<int32_t> Settled;
    std::vector<const TStatement*> LastSet;
    std::unordered_set<std::string> ReportedNames; // unknown labels reported
    TAsmMessages Quiet;                            // takes the encoder's messages nobody reads

    static int32_t Nodes(const TTerm* t) { return t ? 1 + Nodes(t->Left.get()) + Nodes(t->Right.get()) : 0; }

    // Counts a visit inside a loop body, or a further test of a loop's condition; false (and the
    // passes stop, naming the innermost loop) once the run has used up its share.
    bool Spend(const TStatement& s, bool conditionTest = false) {
        if (LoopDepth == 0 && !conditionTest) return true;
        if (s.Cost == 0) s.Cost = (s.Kind == TStatementKind::Instruction ? 4 : 1) + Nodes(s.Expression.get());
        LoopWork += conditionTest ? s.Cost - 1 : s.Cost;
        if (LoopWork <= AsmRun.LoopWorkLimit) return true;
        const TStatement& loop = conditionTest ? s : *InnerLoop;
        Messages.SetLocation(false, &Names[size_t(loop.FileIndex)], loop.LineNumber);
        Messages.Add("WHILE loops run too long");
        Stopped = true;
        return false;
    }

    int32_t Value(const TStatement& s) const {
        return EvaluateTerm(s.Expression.get(), AsmRun.Labels, AsmRun.Address);
    }

    void Visit(const TStatementList& list) {
        for (const TStatement& s : list) {
            if (Stopped || !Spend(s)) return;
            Messages.SetLocation(false, &Names[size_t(s.FileIndex)], s.LineNumber);
            VisitOne(s);
            if (Output && AsmRun.Address > AsmRun.HighestAddress) AsmRun.HighestAddress = AsmRun.Address;
            if (Messages.Full()) Stopped = true;
        }
    }

    // A name in an operand or data item that no label carries is a mistake (conditions may test
    // undefined names: they are 0 there). The output pass reports it once per name, at its first
    // use; the statement keeps its size. True when the statement names such a label.
    bool CheckNames(const TStatement& s) {
        if (!s.NamesChecked) {
            s.UnknownName = FindUnknownName(s.Expression.get(), AsmRun.Labels);
            s.NamesChecked = true;
        }
        const TTerm* unknown = s.UnknownName;
        if (!unknown) return false;
        if (Output && ReportedNames.insert(unknown->Name).second)
            Messages.Add("Unknown label \"" + unknown->Name + "\"");
        return true;
    }

    // A label whose value still changed in the output pass took part in a chain of definitions too
    // long for the passes: the bytes assembled from it may be wrong.
    void CheckSettled() {
        for (int32_t i = 0; i < AsmRun.Labels.Count(); ++i) {
            if (AsmRun.Labels[i].Value == Settled[size_t(i)]) continue;
            if (const TStatement* s = LastSet[size_t(i)])
                Messages.SetLocation(false, &Names[size_t(s->FileIndex)], s->LineNumber);
            Messages.Add("Label \"" + AsmRun.Labels[i].Name + "\" does not settle");
            return;
        }
    }

    void VisitOne(const TStatement& s) {
        switch (s.Kind) {
        case TStatementKind::Instruction: {
            // With an unknown label the operand's value (0) says nothing about the mode: the
            // encoder's guess stays quiet, the label is the message.
            const bool unknown =
                !IsAccumulatorOperand(*s.Mnemonic, s.Expression.get(), AsmRun.Labels) && CheckNames(s);
            if (unknown) Quiet.Clear();
            const TEncodedInstruction e = EncodeInstruction(*s.Mnemonic, s.Expression.get(), AsmRun.Address,
                                                            AsmRun.Labels, unknown ? Quiet : Messages);
            if (!e.Ok) return;
            if (Output) {
                AsmRun.Store(e.Opcode);
                if (e.Length >= 2) AsmRun.Store(uint8_t(e.Operand));
                if (e.Length == 3) AsmRun.Store(uint8_t(e.Operand >> 8));
            } else {
                AsmRun.Advance(e.Length);
            }
            return;
        }
        case TStatementKind::Label:
            AsmRun.Labels[s.LabelIndex].Value = s.Expression ? Value(s) : AsmRun.Address;
            if (Output) LastSet[size_t(s.LabelIndex)] = &s;
            return;
        case TStatementKind::Origin:
            if (s.Expression) AsmRun.Address = Value(s);
            return;
        case TStatementKind::Byte:
            CheckNames(s);
            Emit(1, DataValue(s));
            return;
        case TStatementKind::Word:
            CheckNames(s);
            Emit(2, DataValue(s));
            return;
        case TStatementKind::Conditional: Visit(Value(s) != 0 ? s.Inner : s.Else); return;
        case TStatementKind::Loop: RunLoop(s); return;
        }
    }

    // Evaluation leaves '<' and '>' to the instruction encoder; a data item that starts with one
    // of them takes the low or the high byte as well, so DB <table, >table gives both halves.
    int32_t DataValue(const TStatement& s) const {
        const int32_t v = Value(s);
        if (!s.Expression) return v;
        if (s.Expression->Kind == TTermKind::LowByte) return v & 0xFF;
        if (s.Expression->Kind == TTermKind::HighByte) return (v >> 8) & 0xFF;
        return v;
    }

    void Emit(int bytes, int32_t value) {
        if (!Output) {
            AsmRun.Advance(bytes);
            return;
        }
        AsmRun.Store(uint8_t(value));
        if (bytes == 2) AsmRun.Store(uint8_t(value >> 8));
    }

    void RunLoop(const TStatement& s) {
        int64_t runs = 0;
        int32_t lastStart = 0;
        for (;;) {
            if ((runs > 0 && !Spend(s, true)) || Value(s) == 0) return;
            if (runs > 0 && (lastStart & 0xFFFF) == 0xFFFF && AsmRun.Address == 0) return;
            if (runs == kMaxLoopRuns) {
                // The condition still holds after 2^24 + 1 runs: the loop would never end.
                Messages.SetLocation(false, &Names[size_t(s.FileIndex)], s.LineNumber);
                Messages.Add("WHILE loop does not end");
                Stopped = true;
                return;
            }
            lastStart = AsmRun.Address;
            const TStatement* outer = InnerLoop;
            InnerLoop = &s;
            ++LoopDepth;
            Visit(s.Inner);
            --LoopDepth;
            InnerLoop = outer;
            if (Stopped) return;
            ++runs;
        }
    }
};

} // namespace

void RunPasses(TAsmRun& run) {
    TPassVisitor(run).Run();
}
