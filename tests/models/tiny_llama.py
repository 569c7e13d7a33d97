"""A tiny llama-architecture language model whose answers are planted, not learned.

usage: tiny_llama.py LLAMA_CPP_SOURCES OUTPUT
  LLAMA_CPP_SOURCES  a checkout of llama.cpp, whose gguf-py writes the file
  OUTPUT             the .gguf file to write (about 100 KB)

Every attention and feed-forward output weight is zero, so the residual stream that
reaches the output head is the current token's embedding alone: the next-token logits
are a bigram table. The embeddings are one-hot over a handful of "source" directions,
and the output head gives the planted next token a logit of LOGIT and every other token
0, a margin that temperature 0.2, top-p 0.9 and a repeat penalty of 1.1 cannot upset:
  a prompt ending in a line feed (as every chat prompt does after "assistant")
      -> "Short" " answer" "." -> end of text
  a prompt ending in "~"  -> " again" " and" " again" " and" ... (never ends)
  any other last token    -> end of text at once
The tokenizer is SentencePiece-style with byte fallback: apart from the few answer
pieces, every character becomes its UTF-8 bytes, so any text tokenises and a text of
N ASCII characters gives about N tokens.
"""

import sys
from pathlib import Path

import numpy as np

LOGIT = 30.0
N_EMBD = 32
N_HEAD = 2
N_FF = 32
CONTEXT = 8192

SPECIALS = ["<unk>", "<s>", "</s>"]
PIECES = ["Short", "\u2581answer", ".", "\u2581again", "\u2581and"]
CONTROLS = ["<|im_start|>", "<|im_end|>"]


def vocabulary(gguf):
    tokens, types = [], []
    for text in SPECIALS:
        tokens.append(text)
        types.append(gguf.TokenType.UNKNOWN if text == "<unk>" else gguf.TokenType.CONTROL)
    for byte in range(256):
        tokens.append(f"<0x{byte:02X}>")
        types.append(gguf.TokenType.BYTE)
    tokens += PIECES
    types += [gguf.TokenType.NORMAL] * len(PIECES)
    tokens += CONTROLS
    types += [gguf.TokenType.CONTROL] * len(CONTROLS)
    return tokens, types


def bigrams(ids):
    """Source token -> planted next token; every other token leads to end of text."""
    byte = lambda char: ids[f"<0x{ord(char):02X}>"]
    return {
        byte("\n"): ids["Short"],
        ids["Short"]: ids["\u2581answer"],
        ids["\u2581answer"]: ids["."],
        ids["."]: ids["</s>"],
        byte("~"): ids["\u2581again"],
        ids["\u2581again"]: ids["\u2581and"],
        ids["\u2581and"]: ids["\u2581again"],
    }


def weights(n_vocab, table):
    # Direction 0 is shared by every token without a planted successor; each source
    # token gets a direction of its own after it.
    sources = list(table)
    assert len(sources) + 1 <= N_EMBD
    embed = np.zeros((n_vocab, N_EMBD), dtype=np.float32)
    embed[:, 0] = 1.0
    output = np.zeros((n_vocab, N_EMBD), dtype=np.float32)
    # RMS normalisation turns a one-hot row into sqrt(N_EMBD) on its direction.
    scale = LOGIT / np.sqrt(N_EMBD)
    for direction, source in enumerate(sources, start=1):
        embed[source] = 0.0
        embed[source, direction] = 1.0
        output[table[source], direction] = scale
    return embed, output


def write(gguf, path):
    tokens, types = vocabulary(gguf)
    ids = {text: i for i, text in enumerate(tokens)}
    table = bigrams(ids)
    table_default = ids["</s>"]
    embed, output = weights(len(tokens), table)
    output[table_default, 0] = LOGIT / np.sqrt(N_EMBD)

    # Written beside the result and renamed, so a failed run leaves no half model.
    part = path.with_name(path.name + ".part")
    writer = gguf.GGUFWriter(part, "llama")
    writer.add_name("ruvo tiny test model")
    writer.add_context_length(CONTEXT)
    writer.add_embedding_length(N_EMBD)
    writer.add_block_count(1)
    writer.add_feed_forward_length(N_FF)
    writer.add_head_count(N_HEAD)
    writer.add_head_count_kv(N_HEAD)
    writer.add_rope_dimension_count(N_EMBD // N_HEAD)
    writer.add_layer_norm_rms_eps(1e-5)
    writer.add_file_type(gguf.LlamaFileType.ALL_F32)
    writer.add_tokenizer_model("llama")
    writer.add_token_list(tokens)
    writer.add_token_scores([0.0] * len(tokens))
    writer.add_token_types(types)
    writer.add_unk_token_id(ids["<unk>"])
    writer.add_bos_token_id(ids["<s>"])
    writer.add_eos_token_id(ids["</s>"])
    writer.add_add_bos_token(True)
    writer.add_add_space_prefix(False)

    zeros = lambda *shape: np.zeros(shape, dtype=np.float32)
    ones = lambda n: np.ones(n, dtype=np.float32)
    writer.add_tensor("token_embd.weight", embed)
    writer.add_tensor("output_norm.weight", ones(N_EMBD))
    writer.add_tensor("output.weight", output)
    writer.add_tensor("blk.0.attn_norm.weight", ones(N_EMBD))
    for name in ("attn_q", "attn_k", "attn_v", "attn_output"):
        writer.add_tensor(f"blk.0.{name}.weight", zeros(N_EMBD, N_EMBD))
    writer.add_tensor("blk.0.ffn_norm.weight", ones(N_EMBD))
    writer.add_tensor("blk.0.ffn_gate.weight", zeros(N_FF, N_EMBD))
    writer.add_tensor("blk.0.ffn_up.weight", zeros(N_FF, N_EMBD))
    writer.add_tensor("blk.0.ffn_down.weight", zeros(N_EMBD, N_FF))

    writer.write_header_to_file()
    writer.write_kv_data_to_file()
    writer.write_tensors_to_file()
    writer.close()
    part.replace(path)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sources, output = Path(sys.argv[1]), Path(sys.argv[2])
    sys.path.insert(0, str(sources / "gguf-py"))
    import gguf

    write(gguf, output)


if __name__ == "__main__":
    main()
