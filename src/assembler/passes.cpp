#include "assembler/passes.h"

#include "assembler/instruction_encoder.h"
#include "assembler/run_state.h"
#include "assembler/term.h"

#include <string>
#include <vector>

namespace {

class TPassVisitor {
  public:
    explicit TPassVisitor(TAsmRun& run) : run_(run), msg_(run.Messages) {
        // Names shown in messages: included files are already resolved paths, the in-memory
        // source and macro names are resolved against the base folder.
        for (int32_t i = 0; i < run.Files.Count(); ++i) {
            const TAssemblerFile& f = run.Files[i];
            names_.push_back(f.Resolved ? f.Name : ResolvePath(run.BaseFolder, f.Name));
        }
    }

    void Run() {
        const int32_t a0 = run_.Address;
        for (int pass = 1; pass <= kAssemblerPasses && !stopped_; ++pass) {
            output_ = pass == kAssemblerPasses;
            if (output_) {
                settled_.resize(size_t(run_.Labels.Count()));
                for (int32_t i = 0; i < run_.Labels.Count(); ++i)
                    settled_[size_t(i)] = run_.Labels[i].Value;
                lastSet_.assign(size_t(run_.Labels.Count()), nullptr);
            }
            run_.Address = a0;
            Visit(run_.Statements);
        }
        if (run_.Address > run_.HighestAddress) run_.HighestAddress = run_.Address;
        if (msg_.Empty()) CheckSettled();
        msg_.SetUnknownLocation(); // the names go with this visitor
    }

  private:
    TAsmRun& run_;
    TAsmMessages& msg_;
    std::vector<std::string> names_;
    bool output_ = false;
    bool stopped_ = false;                  // an endless loop or a flood of messages ends the passes early
    int loopDepth_ = 0;                     // loop bodies being visited
    const TStatement* innerLoop_ = nullptr; // the innermost loop running
    int64_t loopWork_ = 0;                  // work done by loops so far
    // Label values before the output pass, and the statement that set each label last in it.
    std::vector<int32_t> settled_;
    std::vector<const TStatement*> lastSet_;

    static int32_t Nodes(const TTerm* t) { return t ? 1 + Nodes(t->Left.get()) + Nodes(t->Right.get()) : 0; }

    // Counts a visit inside a loop body, or a further test of a loop's condition; false (and the
    // passes stop, naming the innermost loop) once the run has used up its share.
    bool Spend(const TStatement& s, bool conditionTest = false) {
        if (loopDepth_ == 0 && !conditionTest) return true;
        if (s.Cost == 0) s.Cost = (s.Kind == TStatementKind::Instruction ? 4 : 1) + Nodes(s.Expression.get());
        loopWork_ += conditionTest ? s.Cost - 1 : s.Cost;
        if (loopWork_ <= run_.LoopWorkLimit) return true;
        const TStatement& loop = conditionTest ? s : *innerLoop_;
        msg_.SetLocation(false, &names_[size_t(loop.FileIndex)], loop.LineNumber);
        msg_.Add("WHILE loops run too long");
        stopped_ = true;
        return false;
    }

    int32_t Value(const TStatement& s) const {
        return EvaluateTerm(s.Expression.get(), run_.Labels, run_.Address);
    }

    void Visit(const TStatementList& list) {
        for (const TStatement& s : list) {
            if (stopped_ || !Spend(s)) return;
            msg_.SetLocation(false, &names_[size_t(s.FileIndex)], s.LineNumber);
            VisitOne(s);
            if (output_ && run_.Address > run_.HighestAddress) run_.HighestAddress = run_.Address;
            if (msg_.Full()) stopped_ = true;
        }
    }

    // In the output pass, a name in an operand or data item that no label carries is a mistake
    // (conditions may test undefined names: they are 0 there). The statement keeps its size.
    void CheckNames(const TStatement& s) {
        if (!output_) return;
        if (const TTerm* unknown = FindUnknownName(s.Expression.get(), run_.Labels))
            msg_.Add("Unknown label \"" + unknown->Name + "\"");
    }

    // A label whose value still changed in the output pass took part in a chain of definitions too
    // long for the passes: the bytes assembled from it may be wrong.
    void CheckSettled() {
        for (int32_t i = 0; i < run_.Labels.Count(); ++i) {
            if (run_.Labels[i].Value == settled_[size_t(i)]) continue;
            if (const TStatement* s = lastSet_[size_t(i)])
                msg_.SetLocation(false, &names_[size_t(s->FileIndex)], s->LineNumber);
            msg_.Add("Label \"" + run_.Labels[i].Name + "\" does not settle");
            return;
        }
    }

    void VisitOne(const TStatement& s) {
        switch (s.Kind) {
        case TStatementKind::Instruction: {
            if (!IsAccumulatorOperand(*s.Mnemonic, s.Expression.get(), run_.Labels)) CheckNames(s);
            const TEncodedInstruction e =
                EncodeInstruction(*s.Mnemonic, s.Expression.get(), run_.Address, run_.Labels, msg_);
            if (!e.Ok) return;
            if (output_) {
                run_.Store(e.Opcode);
                if (e.Length >= 2) run_.Store(uint8_t(e.Operand));
                if (e.Length == 3) run_.Store(uint8_t(e.Operand >> 8));
            } else {
                run_.Advance(e.Length);
            }
            return;
        }
        case TStatementKind::Label:
            run_.Labels[s.LabelIndex].Value = s.Expression ? Value(s) : run_.Address;
            if (output_) lastSet_[size_t(s.LabelIndex)] = &s;
            return;
        case TStatementKind::Origin:
            if (s.Expression) run_.Address = Value(s);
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
        if (!output_) {
            run_.Advance(bytes);
            return;
        }
        run_.Store(uint8_t(value));
        if (bytes == 2) run_.Store(uint8_t(value >> 8));
    }

    void RunLoop(const TStatement& s) {
        int64_t runs = 0;
        int32_t lastStart = 0;
        for (;;) {
            if ((runs > 0 && !Spend(s, true)) || Value(s) == 0) return;
            if (runs > 0 && (lastStart & 0xFFFF) == 0xFFFF && run_.Address == 0) return;
            if (runs == kMaxLoopRuns) {
                // The condition still holds after 2^24 + 1 runs: the loop would never end.
                msg_.SetLocation(false, &names_[size_t(s.FileIndex)], s.LineNumber);
                msg_.Add("WHILE loop does not end");
                stopped_ = true;
                return;
            }
            lastStart = run_.Address;
            const TStatement* outer = innerLoop_;
            innerLoop_ = &s;
            ++loopDepth_;
            Visit(s.Inner);
            --loopDepth_;
            innerLoop_ = outer;
            if (stopped_) return;
            ++runs;
        }
    }
};

} // namespace

void RunPasses(TAsmRun& run) {
    TPassVisitor(run).Run();
}
