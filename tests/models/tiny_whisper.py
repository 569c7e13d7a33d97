#!/usr/bin/python3
"""Writes a tiny multilingual whisper model in the legacy ggml format that "hears" the
same sentence in any audio: usage tiny_whisper.py OUTPUT.

The decoder's self-attention and cross-attention output weights are zero, so the audio
never reaches the logits: each position's hidden state is its token embedding plus its
positional embedding, and one MLP turns the position into the token that must follow it
(whisper.cpp ties the output projection to the token embedding, so a token's embedding is
also its output code). The forced run, after the prompt <|startoftranscript|> <|en|>
<|transcribe|> (or <|translate|>), is

  <|0.00|> " And so my fellow Americans," <|3.00|> <|3.00|>
  " ask not what your country can do for you, ask what you can do for your country." <|11.00|>

and language detection (position 0 after <|startoftranscript|>) answers <|en|>. The winning
token leads every other by a wide margin, so greedy decoding never falls back to a higher
temperature, the no-speech probability stays near 0, and <|11.00|> reaches the end of an
11-second recording, which ends the run after one window.

Text tokens carry the byte-level spellings of the GPT-2 vocabulary that whisper uses (a
leading space marks a word start); the other text ids hold placeholder strings, which the
model never emits.
"""

import os
import struct
import sys

import numpy as np

N_VOCAB = 51865  # multilingual: 99 languages, translate and transcribe tokens
N_VOCAB_TEXT = 50257
N_AUDIO_CTX = 1500  # 30 s of mel frames halved by the second convolution: 20 ms steps
N_TEXT_CTX = 448
N_STATE = 32
N_MELS = 80
N_FFT = 201

EOT = 50257
SOT = 50258
LANG_EN = 50259
TRANSLATE = 50358
TRANSCRIBE = 50359
BEG = 50364  # <|0.00|>; each later timestamp token adds 20 ms

# The tokens the run emits, and the blank whisper.cpp looks up for its suppress-blank
# rule. The ids (GPT-2's) only need to be distinct and below <|endoftext|>.
WORDS = {
    " ": 220,
    ",": 11,
    ".": 13,
    " And": 843,
    " so": 523,
    " my": 616,
    " fellow": 5891,
    " Americans": 7045,
    " ask": 1265,
    " not": 407,
    " what": 644,
    " your": 534,
    " country": 1499,
    " can": 460,
    " do": 466,
    " for": 329,
    " you": 345,
}

SEGMENT_1 = [" And", " so", " my", " fellow", " Americans", ","]
SEGMENT_2 = [" ask", " not", " what", " your", " country", " can", " do", " for", " you", ",",
             " ask", " what", " you", " can", " do", " for", " your", " country", "."]


def timestamp(seconds):
    return BEG + round(seconds / 0.02)


def forced_sequence():
    tokens = [SOT, LANG_EN, TRANSCRIBE, timestamp(0.0)]
    tokens += [WORDS[w] for w in SEGMENT_1]
    tokens += [timestamp(3.0), timestamp(3.0)]
    tokens += [WORDS[w] for w in SEGMENT_2]
    tokens += [timestamp(11.0), EOT]
    return tokens


# Layout of the state vector: the first CODE_DIMS dimensions hold output codes (one
# dimension per emitted token), the last POS_DIMS hold the position.
CODE_DIMS = 24
POS_DIMS = N_STATE - CODE_DIMS
POS_SCALE = 10.0  # positions outweigh the token embeddings (norm 1) in the MLP's input
HIDDEN_GAIN = 10.0
OUT_GAIN = 80.0
FINAL_GAIN = 8.0
# Every other position answers <|endoftext|>: after a long recording's first window
# whisper.cpp puts the text decoded so far before the prompt, which moves the prompt to
# positions the model does not know; those attempts then end at once (as failures, which
# makes whisper.cpp retry without that history) instead of running to the token limit.
EOT_BIAS = 100.0


def position_codes():
    """Balanced +-1 patterns over the position dimensions: each sums to zero (so layer
    norm's mean removal leaves it alone) and two different ones agree in at most half of
    their dimensions."""
    codes = []
    for bits in range(1 << POS_DIMS):
        pattern = [1.0 if bits >> i & 1 else -1.0 for i in range(POS_DIMS)]
        if sum(pattern) == 0:
            codes.append(pattern)
    return np.array(codes, dtype=np.float32)


def build_weights():
    sequence = forced_sequence()
    emitted = sorted(set(sequence[1:]) - {TRANSCRIBE})
    assert len(emitted) <= CODE_DIMS
    code_dim = {token: i for i, token in enumerate(emitted)}

    te = np.zeros((N_VOCAB, N_STATE), dtype=np.float32)
    for token, dim in code_dim.items():
        te[token, dim] = 1.0

    codes = position_codes()
    targets = {p: sequence[p + 1] for p in range(len(sequence) - 1) if sequence[p + 1] != TRANSCRIBE}
    assert len(targets) <= 4 * N_STATE and max(targets) < len(codes)
    pe = np.zeros((N_TEXT_CTX, N_STATE), dtype=np.float32)
    pe[: len(codes), CODE_DIMS:] = POS_SCALE * codes

    # After layer norm a position pattern has entries of about +-2 (norm 2*sqrt(8)); the
    # unit of position p fires on its own pattern (dot 1 of the unit pattern) and stays
    # far below zero on every other one (dot at most 1/2).
    hidden = 4 * N_STATE
    w0 = np.zeros((hidden, N_STATE), dtype=np.float32)
    b0 = np.zeros(hidden, dtype=np.float32)
    w1 = np.zeros((N_STATE, hidden), dtype=np.float32)
    norm = 2.0 * np.sqrt(POS_DIMS)
    for p, token in targets.items():
        unit = codes[p] / np.sqrt(POS_DIMS)
        w0[p, CODE_DIMS:] = HIDDEN_GAIN * unit
        b0[p] = -HIDDEN_GAIN * 0.75 * norm
        w1[code_dim[token], p] = OUT_GAIN
    b1 = np.zeros(N_STATE, dtype=np.float32)
    b1[code_dim[EOT]] = EOT_BIAS
    ln_gain = np.ones(N_STATE, dtype=np.float32)
    final_gain = np.zeros(N_STATE, dtype=np.float32)
    final_gain[:CODE_DIMS] = FINAL_GAIN
    return sequence, targets, te, pe, w0, b0, w1, b1, ln_gain, final_gain


def layer_norm(x, gain):
    mean = x.mean(axis=-1, keepdims=True)
    var = ((x - mean) ** 2).mean(axis=-1, keepdims=True)
    return (x - mean) / np.sqrt(var + 1e-5) * gain


def gelu(x):
    return 0.5 * x * (1.0 + np.tanh(0.7978845608 * (x + 0.044715 * x**3)))


def check_margins(sequence, targets, te, pe, w0, b0, w1, b1, ln_gain, final_gain):
    """Runs the decoder as whisper.cpp will (with the half-precision weights) for every
    position and the token that sits there, and insists on a wide margin."""
    te16 = te.astype(np.float16).astype(np.float32)
    w016 = w0.astype(np.float16).astype(np.float32)
    w116 = w1.astype(np.float16).astype(np.float32)
    # Every token without an embedding scores exactly 0, so one of them stands for all.
    coded = [int(i) for i in np.flatnonzero(np.any(te16 != 0, axis=1))]
    rows = coded + [next(i for i in range(N_VOCAB) if i not in coded)]
    worst = np.inf
    cases = [(p, sequence[p], target) for p, target in targets.items()]
    # Positions past the known ones, with each token of the run sitting there.
    cases += [(p, token, EOT) for p in range(len(sequence) - 1, N_TEXT_CTX, 7) for token in set(sequence)]
    for p, token, target in cases:
        x = te16[token] + pe[p]
        h = gelu(layer_norm(x, ln_gain) @ w016.T + b0) @ w116.T + b1
        logits = te16[rows] @ layer_norm(x + h, final_gain)
        target_at = rows.index(target)
        worst = min(worst, logits[target_at] - np.max(np.delete(logits, target_at)))
    if worst < 30.0:
        raise SystemExit(f"tiny_whisper: margin {worst:.1f} is too small")
    return worst


def mel_filters():
    """A plain triangular bank over the 201 FFT bins; the zeroed cross-attention makes its
    values irrelevant, but the file carries a well-formed one."""
    filters = np.zeros((N_MELS, N_FFT), dtype=np.float32)
    edges = np.linspace(0, N_FFT - 1, N_MELS + 2)
    bins = np.arange(N_FFT, dtype=np.float32)
    for m in range(N_MELS):
        left, centre, right = edges[m], edges[m + 1], edges[m + 2]
        rise = (bins - left) / (centre - left)
        fall = (right - bins) / (right - centre)
        filters[m] = np.clip(np.minimum(rise, fall), 0.0, None)
    return filters


def vocabulary():
    by_id = {i: word for word, i in WORDS.items()}
    for i in range(N_VOCAB_TEXT):
        yield by_id.get(i, f"<|tiny{i}|>").encode("utf-8")


def write_tensor(out, name, array, half):
    array = np.ascontiguousarray(array.astype(np.float16 if half else np.float32))
    encoded = name.encode("utf-8")
    out.write(struct.pack("<iii", array.ndim, len(encoded), 1 if half else 0))
    for extent in reversed(array.shape):
        out.write(struct.pack("<i", extent))
    out.write(encoded)
    out.write(array.tobytes())


def tensors(te, pe, w0, b0, w1, b1, ln_gain, final_gain):
    n = N_STATE

    def zeros(*shape):
        return np.zeros(shape, dtype=np.float32)

    def ones(*shape):
        return np.ones(shape, dtype=np.float32)

    def block(prefix, mlp_0_w, mlp_0_b, mlp_2_w, mlp_2_b, cross):
        yield f"{prefix}.mlp_ln.weight", ones(n), False
        yield f"{prefix}.mlp_ln.bias", zeros(n), False
        yield f"{prefix}.mlp.0.weight", mlp_0_w, True
        yield f"{prefix}.mlp.0.bias", mlp_0_b, False
        yield f"{prefix}.mlp.2.weight", mlp_2_w, True
        yield f"{prefix}.mlp.2.bias", mlp_2_b, False
        for attn in ["attn", "cross_attn"] if cross else ["attn"]:
            yield f"{prefix}.{attn}_ln.weight", ones(n), False
            yield f"{prefix}.{attn}_ln.bias", zeros(n), False
            yield f"{prefix}.{attn}.query.weight", zeros(n, n), True
            yield f"{prefix}.{attn}.query.bias", zeros(n), False
            yield f"{prefix}.{attn}.key.weight", zeros(n, n), True
            yield f"{prefix}.{attn}.value.weight", zeros(n, n), True
            yield f"{prefix}.{attn}.value.bias", zeros(n), False
            # Zero output projections: nothing from other positions or from the audio.
            yield f"{prefix}.{attn}.out.weight", zeros(n, n), True
            yield f"{prefix}.{attn}.out.bias", zeros(n), False

    yield "encoder.positional_embedding", zeros(N_AUDIO_CTX, n), False
    yield "encoder.conv1.weight", zeros(n, N_MELS, 3), True
    yield "encoder.conv1.bias", zeros(n, 1), False
    yield "encoder.conv2.weight", zeros(n, n, 3), True
    yield "encoder.conv2.bias", zeros(n, 1), False
    yield from block("encoder.blocks.0", zeros(4 * n, n), zeros(4 * n), zeros(n, 4 * n), zeros(n), cross=False)
    yield "encoder.ln_post.weight", ones(n), False
    yield "encoder.ln_post.bias", zeros(n), False
    yield "decoder.positional_embedding", pe, False
    yield "decoder.token_embedding.weight", te, True
    yield from block("decoder.blocks.0", w0, b0, w1, b1, cross=True)
    yield "decoder.ln.weight", final_gain, False
    yield "decoder.ln.bias", zeros(n), False


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: tiny_whisper.py OUTPUT")
    sequence, targets, *weights = build_weights()
    check_margins(sequence, targets, *weights)
    part = sys.argv[1] + ".part"
    with open(part, "wb") as out:
        out.write(struct.pack("<I", 0x67676D6C))  # "ggml"
        hparams = [N_VOCAB, N_AUDIO_CTX, N_STATE, 1, 1, N_TEXT_CTX, N_STATE, 1, 1, N_MELS, 1]
        out.write(struct.pack("<11i", *hparams))  # ftype 1: half-precision matrices
        filters = mel_filters()
        out.write(struct.pack("<ii", N_MELS, N_FFT))
        out.write(filters.tobytes())
        out.write(struct.pack("<i", N_VOCAB_TEXT))
        for word in vocabulary():
            out.write(struct.pack("<I", len(word)))
            out.write(word)
        for name, array, half in tensors(*weights):
            write_tensor(out, name, array, half)
    os.replace(part, sys.argv[1])


if __name__ == "__main__":
    main()
