"""Compares two mono 16-bit WAV renderings of the tiny tune: per note the fundamental
(autocorrelation), the note starts (where the pitch changes) and the level (RMS)."""
import math, struct, sys, wave

expected = [f * 985248 / 16777216 for f in (4455, 5613, 6675, 8910)]

def samples(path):
    with wave.open(path) as w:
        rate, channels, frames = w.getframerate(), w.getnchannels(), w.getnframes()
        raw = w.readframes(frames)
    data = struct.unpack(f"<{len(raw) // 2}h", raw)[::channels]
    return rate, data

def pitch(x, rate, lo=200, hi=1200):
    mean = sum(x) / len(x)
    x = [v - mean for v in x]
    best, best_lag = -1.0, 0
    for lag in range(rate // hi, rate // lo + 1):
        s = sum(x[i] * x[i + lag] for i in range(0, len(x) - lag, 2))
        if s > best:
            best, best_lag = s, lag
    # parabolic refinement around the best lag
    def ac(l): return sum(x[i] * x[i + l] for i in range(0, len(x) - l, 2))
    a, b, c = ac(best_lag - 1), best, ac(best_lag + 1)
    shift = 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c else 0.0
    return rate / (best_lag + shift)

def note_starts(x, rate):
    """Times where the note changes: each 20 ms window is classed as the tune's note whose
    period correlates best, and a new class that holds for 50 ms marks a start."""
    lags = [rate / f for f in expected]
    step = rate // 200  # 5 ms
    classes = []
    for start in range(0, len(x) - 4 * step - 300, step):
        w = x[start:start + 4 * step]
        mean = sum(w) / len(w)
        def score(lag):
            l = int(round(lag))
            return sum((x[start + i] - mean) * (x[start + i + l] - mean) for i in range(len(w)))
        classes.append(max(range(4), key=lambda n: score(lags[n])))
    starts = []
    for i in range(1, len(classes) - 10):
        if classes[i] != classes[i - 1] and all(c == classes[i] for c in classes[i:i + 10]):
            starts.append(i * step / rate)
    return starts

def analyse(path):
    rate, x = samples(path)
    step = rate // 100  # 10 ms
    track = []
    for start in range(0, len(x) - 2 * step, step):
        w = x[start:start + 2 * step]
        rms = math.sqrt(sum(v * v for v in w) / len(w))
        track.append((start / rate, rms))
    first = next(t for t, r in track if r > 500)  # first note starts
    notes = []
    for n in range(6):
        t0 = first + n * 0.4988
        a, b = int((t0 + 0.15) * rate), int((t0 + 0.30) * rate)
        if b > len(x):
            break
        seg = x[a:b]
        notes.append((t0, pitch(seg, rate), math.sqrt(sum(v * v for v in seg) / len(seg))))
    return first, notes, note_starts(x, rate)

results = [analyse(p) for p in sys.argv[1:3]]
print(f"{'note':>4} {'expected Hz':>11} {'reSID Hz':>9} {'ours Hz':>8} {'diff %':>7} {'reSID RMS':>9} {'our RMS':>8}")
for i, ((_, fa, ra), (_, fb, rb)) in enumerate(zip(results[0][1], results[1][1])):
    print(f"{i + 1:>4} {expected[i % 4]:>11.2f} {fa:>9.2f} {fb:>8.2f} {100 * (fb - fa) / fa:>7.2f} {ra:>9.0f} {rb:>8.0f}")
print(f"first note starts: reSID {results[0][0]:.3f} s, ours {results[1][0]:.3f} s")
for name, r in zip(("reSID", "ours"), results):
    gaps = [b - a for a, b in zip(r[2], r[2][1:])]
    print(f"{name:>5} note changes after the first: " + " ".join(f"{g:.3f}" for g in gaps)
          + f" s; mean {sum(gaps) / max(1, len(gaps)):.4f} s")
