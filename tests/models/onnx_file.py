"""Writing the small ONNX models the tests generate, padded to an exact file size.

The model store accepts a file only at the catalogue's exact size, so a test model is
padded with one unknown length-delimited field appended to the ModelProto: protobuf
readers keep or skip unknown fields, so every loader still reads the model.
"""

import onnx

# A field number the ONNX schema does not use.
PADDING_FIELD = 1000


def _varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def padded(model_bytes, size):
    """The model's bytes followed by a padding field, `size` bytes in all."""
    tag = _varint(PADDING_FIELD << 3 | 2)
    room = size - len(model_bytes) - len(tag)
    # The length prefix takes some of the room itself; find the payload that fits it.
    for prefix in range(1, 6):
        payload = room - prefix
        if payload >= 0 and len(_varint(payload)) == prefix:
            return model_bytes + tag + _varint(payload) + b"\0" * payload
    raise SystemExit(f"cannot pad a {len(model_bytes)}-byte model to {size} bytes")


def save(model, path, size=None):
    """Checks the model and writes it, padded to `size` bytes when one is given."""
    onnx.checker.check_model(model)
    data = model.SerializeToString()
    if size is not None:
        data = padded(data, size)
    with open(path, "wb") as file:
        file.write(data)
