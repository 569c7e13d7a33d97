"""Stand-ins for the 4x super-resolution network, for the upscaling step's tests.

usage: upscaler.py KIND OUTPUT
  full         like nearest, with as many body convolutions as the real network (32), so
               it costs what the real one does: for the benchmark
  nearest      the real network's layer layout (3x3 conv 3->64 + PReLU, 3x3 convs 64->64
               + PReLU, 3x3 conv 64->48, pixel shuffle by 4 as PyTorch exports it, plus a
               nearest x4 enlargement of the input), with weights that make its output
               exactly the nearest x4 enlargement; open batch, height and width; padded
               to the catalogue's size of the real file
  neighbours   a cheap x4 model whose red is each pixel's upper-left neighbour, green its
               lower-right neighbour and blue the pixel itself, so that where the picture's
               window and margins come from shows in the result
  contrast     the nearest x4 enlargement times 4, minus 1.5: values below 0 and above 1
  not_enlarged the input passed through unchanged: an output 4 times too small
  only_wider   enlarged x4 across but not down: too few output rows
  only_taller  enlarged x4 down but not across: too few output columns
  one_channel  a x4 enlargement of the red channel alone: too few output channels
  flat         a nearest x4 enlargement reshaped to [3, 4H * 4W]: too few dimensions
"""

import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

import onnx_file

CATALOGUE_SIZE = 4866417
FEATURES = 64
BODY_CONVS = 3
REAL_BODY_CONVS = 32
SCALE = 4


def picture_input():
    return helper.make_tensor_value_info("input", TensorProto.FLOAT, ["N", 3, "H", "W"])


def picture_output(name, channels=3):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, ["N", channels, "H4", "W4"])


def model(nodes, outputs, initializers, name):
    graph = helper.make_graph(nodes, name, [picture_input()], outputs, initializers)
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])


def constant(name, values, dtype=np.float32):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def centre_taps(out_channels, in_channels, pairs, weight):
    """3x3 kernels that are zero except the centre tap of each (out, in) pair."""
    kernel = np.zeros((out_channels, in_channels, 3, 3), dtype=np.float32)
    for out, inp in pairs:
        kernel[out, inp, 1, 1] = weight
    return kernel


def conv(nodes, initializers, name, source, kernel):
    initializers.append(numpy_helper.from_array(kernel, name + ".weight"))
    initializers.append(constant(name + ".bias", np.zeros(kernel.shape[0])))
    nodes.append(helper.make_node("Conv", [source, name + ".weight", name + ".bias"], [name], pads=[1, 1, 1, 1],
                                  kernel_shape=[3, 3]))
    return name


def prelu(nodes, initializers, name, source):
    # The body only ever carries values of 0 or more, so the slope never touches them.
    initializers.append(constant(name + ".slope", np.full((FEATURES, 1, 1), 0.25)))
    nodes.append(helper.make_node("PRelu", [source, name + ".slope"], [name]))
    return name


def nearest_resize(nodes, initializers, source, name, scales=(SCALE, SCALE)):
    initializers.append(constant("resize.roi", [], np.float32))
    initializers.append(constant("resize.scales", [1, 1, *scales]))
    nodes.append(helper.make_node("Resize", [source, "resize.roi", "resize.scales"], [name], mode="nearest",
                                  coordinate_transformation_mode="asymmetric", nearest_mode="floor"))
    return name


def pixel_shuffle(nodes, initializers, source, name):
    """[N, 3·16, H, W] -> [N, 3, 4H, 4W], the Reshape/Transpose/Reshape PyTorch writes, with
    the shapes computed from the tensor's own Shape at run time."""
    initializers += [constant("ps.i0", [0], np.int64), constant("ps.i2", [2], np.int64),
                     constant("ps.i3", [3], np.int64), constant("ps.c", [3], np.int64),
                     constant("ps.r", [SCALE], np.int64)]
    nodes += [
        helper.make_node("Shape", [source], ["ps.shape"]),
        helper.make_node("Gather", ["ps.shape", "ps.i0"], ["ps.n"], axis=0),
        helper.make_node("Gather", ["ps.shape", "ps.i2"], ["ps.h"], axis=0),
        helper.make_node("Gather", ["ps.shape", "ps.i3"], ["ps.w"], axis=0),
        helper.make_node("Concat", ["ps.n", "ps.c", "ps.r", "ps.r", "ps.h", "ps.w"], ["ps.split"], axis=0),
        helper.make_node("Reshape", [source, "ps.split"], ["ps.blocks"]),
        helper.make_node("Transpose", ["ps.blocks"], ["ps.moved"], perm=[0, 1, 4, 2, 5, 3]),
        helper.make_node("Mul", ["ps.h", "ps.r"], ["ps.h4"]),
        helper.make_node("Mul", ["ps.w", "ps.r"], ["ps.w4"]),
        helper.make_node("Concat", ["ps.n", "ps.c", "ps.h4", "ps.w4"], ["ps.joined"], axis=0),
        helper.make_node("Reshape", ["ps.moved", "ps.joined"], [name]),
    ]
    return name


def nearest_nodes(nodes, initializers, body_convs=BODY_CONVS):
    """The nearest x4 network's nodes; answers the name of its output."""
    # The body carries half of each colour through the centre taps of channels 0 to 2 ...
    feature = conv(nodes, initializers, "conv_first", "input", centre_taps(FEATURES, 3, [(c, c) for c in range(3)], 0.5))
    feature = prelu(nodes, initializers, "act_first", feature)
    for i in range(body_convs):
        identity = [(c, c) for c in range(3)]
        feature = conv(nodes, initializers, f"body{i}", feature, centre_taps(FEATURES, FEATURES, identity, 1.0))
        feature = prelu(nodes, initializers, f"act{i}", feature)
    # ... into all sixteen sub-pixels of its colour ...
    spread = [(c * SCALE * SCALE + k, c) for c in range(3) for k in range(SCALE * SCALE)]
    feature = conv(nodes, initializers, "conv_last", feature, centre_taps(3 * SCALE * SCALE, FEATURES, spread, 1.0))
    shuffled = pixel_shuffle(nodes, initializers, feature, "shuffled")
    # ... and the base adds the other half: 0.5·x + 0.5·x is x exactly in floats.
    base = nearest_resize(nodes, initializers, "input", "base")
    initializers.append(constant("half", 0.5))
    nodes.append(helper.make_node("Mul", [base, "half"], ["half_base"]))
    nodes.append(helper.make_node("Add", [shuffled, "half_base"], ["output"]))
    return "output"


def nearest():
    nodes, initializers = [], []
    nearest_nodes(nodes, initializers)
    return model(nodes, [picture_output("output")], initializers, "nearest")


def full():
    nodes, initializers = [], []
    nearest_nodes(nodes, initializers, REAL_BODY_CONVS)
    return model(nodes, [picture_output("output")], initializers, "full")


def neighbours():
    nodes, initializers = [], []
    kernel = np.zeros((3, 3, 3, 3), dtype=np.float32)
    kernel[0, 0, 0, 0] = 1.0  # red from the row above, the column to the left
    kernel[1, 1, 2, 2] = 1.0  # green from the row below, the column to the right
    kernel[2, 2, 1, 1] = 1.0  # blue from the pixel itself
    moved = conv(nodes, initializers, "moved", "input", kernel)
    nearest_resize(nodes, initializers, moved, "output")
    return model(nodes, [picture_output("output")], initializers, "neighbours")


def contrast():
    nodes, initializers = [], []
    base = nearest_resize(nodes, initializers, "input", "base")
    initializers += [constant("four", 4.0), constant("offset", -1.5)]
    nodes += [helper.make_node("Mul", [base, "four"], ["stretched"]),
              helper.make_node("Add", ["stretched", "offset"], ["output"])]
    return model(nodes, [picture_output("output")], initializers, "contrast")


def not_enlarged():
    return model([helper.make_node("Relu", ["input"], ["output"])], [picture_output("output")], [], "not_enlarged")


def enlarged_along(scales, name):
    nodes, initializers = [], []
    nearest_resize(nodes, initializers, "input", "output", scales)
    return model(nodes, [picture_output("output")], initializers, name)


def one_channel():
    nodes, initializers = [], []
    red = conv(nodes, initializers, "red", "input", centre_taps(1, 3, [(0, 0)], 1.0))
    nearest_resize(nodes, initializers, red, "output")
    return model(nodes, [picture_output("output", 1)], initializers, "one_channel")


def flat():
    nodes, initializers = [], []
    full = nearest_resize(nodes, initializers, "input", "enlarged")
    initializers.append(constant("flat.shape", [3, -1], np.int64))
    nodes.append(helper.make_node("Reshape", [full, "flat.shape"], ["flat"]))
    output = helper.make_tensor_value_info("flat", TensorProto.FLOAT, [3, "P"])
    return model(nodes, [output], initializers, "flat")


KINDS = {"full": full, "nearest": nearest, "neighbours": neighbours, "contrast": contrast, "not_enlarged": not_enlarged,
         "only_wider": lambda: enlarged_along((1, SCALE), "only_wider"),
         "only_taller": lambda: enlarged_along((SCALE, 1), "only_taller"), "one_channel": one_channel, "flat": flat}

if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    onnx_file.save(KINDS[kind](), path, CATALOGUE_SIZE if kind in ("nearest", "full") else None)
