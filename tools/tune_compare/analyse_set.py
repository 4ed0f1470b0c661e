"""Compares two mono 16-bit WAV renderings of one tune, ours against a reference:
the level difference (RMS, dB), the pitch difference (median over 20 ms windows of the strongest
spectral peak, cents) and the spectral similarity (mean cosine similarity of the 20 ms magnitude
spectra, 1.0 = the same). The renderings are aligned on their level envelopes first.
Usage: analyse_set.py NAME REFERENCE.wav OURS.wav   (prints one line)"""
import cmath, math, struct, sys, wave

N = 1024  # FFT size; windows are 882 samples (20 ms), Hann-weighted and zero-padded


def samples(path):
    with wave.open(path) as w:
        rate, channels, frames = w.getframerate(), w.getnchannels(), w.getnframes()
        raw = w.readframes(frames)
    data = struct.unpack(f"<{len(raw) // 2}h", raw)[::channels]
    return rate, list(data)


def envelope(x, step):
    out = []
    for i in range(0, len(x) - step, step):
        w = x[i:i + step]
        m = sum(w) / step
        out.append(math.sqrt(sum((v - m) ** 2 for v in w) / step))
    return out


def onset(env):
    top = max(env)
    return next(i for i, v in enumerate(env) if v > 0.05 * top)


def offset(ref, ours):
    """Samples by which ours lags the reference: the first sound in each (5 ms steps), refined by
    the best correlation of the two level envelopes (0.5 ms steps) over the next five seconds."""
    coarse = (onset(envelope(ours, 220)) - onset(envelope(ref, 220))) * 220
    step = 22
    a = envelope(ref[:44100 * 6], step)
    best, best_lag = -1.0, coarse
    for lag in range(coarse - 2205, coarse + 2205, step):
        if lag < 0:
            continue
        b = envelope(ours[lag:lag + 44100 * 6], step)
        m = min(len(a), len(b))
        s = sum(a[i] * b[i] for i in range(m)) / max(m, 1)
        if s > best:
            best, best_lag = s, lag
    return best_lag


TWIDDLE = [cmath.exp(-2j * math.pi * k / N) for k in range(N // 2)]
REV = [int(f"{i:010b}"[::-1], 2) for i in range(N)]
HANN = [0.5 - 0.5 * math.cos(2 * math.pi * i / 881) for i in range(882)]


def spectrum(x):
    a = [0j] * N
    for i in range(882):
        a[REV[i]] = x[i] * HANN[i]
    size = 2
    while size <= N:
        half, stride = size // 2, N // size
        for start in range(0, N, size):
            for k in range(half):
                t = TWIDDLE[k * stride] * a[start + k + half]
                u = a[start + k]
                a[start + k], a[start + k + half] = u + t, u - t
        size *= 2
    return [abs(v) for v in a[:N // 2]]


def peak_hz(mag, rate):
    k = max(range(2, len(mag) - 1), key=lambda i: mag[i])
    a, b, c = mag[k - 1], mag[k], mag[k + 1]
    shift = 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c else 0.0
    return (k + shift) * rate / N


def main():
    name, ref_path, ours_path = sys.argv[1:4]
    rate, ref = samples(ref_path)
    _, ours = samples(ours_path)
    lag = offset(ref, ours)  # the machine boots first
    ours = ours[lag:]
    n = min(len(ref), len(ours))
    ref, ours = ref[:n], ours[:n]
    mr, mo = sum(ref) / n, sum(ours) / n
    rms_ref = math.sqrt(sum((v - mr) ** 2 for v in ref) / n)
    rms_ours = math.sqrt(sum((v - mo) ** 2 for v in ours) / n)
    level_db = 20 * math.log10(max(rms_ours, 1e-9) / max(rms_ref, 1e-9))

    sims, cents = [], []
    for start in range(0, n - 882, 882 * 2):
        wr, wo = ref[start:start + 882], ours[start:start + 882]
        a, b = spectrum([v - mr for v in wr]), spectrum([v - mo for v in wo])
        ea, eb = math.sqrt(sum(v * v for v in a)), math.sqrt(sum(v * v for v in b))
        if ea < 2e4 and eb < 2e4:  # both silent
            continue
        sims.append(sum(x * y for x, y in zip(a, b)) / max(ea * eb, 1e-9))
        fa, fb = peak_hz(a, rate), peak_hz(b, rate)
        if ea > 2e4 and eb > 2e4 and fa > 40 and fb > 40:
            cents.append(1200 * math.log2(fb / fa))
    cents.sort()
    median = cents[len(cents) // 2] if cents else float("nan")
    similarity = sum(sims) / len(sims) if sims else float("nan")
    print(f"{name:<24} {level_db:+7.2f} dB {median:+8.1f} cents {similarity:8.3f}   (offset {lag / rate:.2f} s)")


main()
