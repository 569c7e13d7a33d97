"""Stand-ins for the background model, each a 1 × 1 convolution over the normalised
input, so the mask a test expects can be worked out by hand.

usage: brightness_mask.py KIND OUTPUT
  brightness   output [1, 1, H, W]: a steep sigmoid of the sum of the three channels,
               so bright pixels are foreground and dark ones background
  red          output [1, 1, H, W]: the red channel as the network received it
  red_relu     like red, but negative values cut to 0 (what lies below the red mean)
  flat         output [1, 1, H, W]: 0.5 everywhere
  wrong_count  output [1, 2, H, W]: two channels, twice the values a mask holds

Every file is padded to the size the model catalogue expects of the background model.
"""

import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

import onnx_file

CATALOGUE_SIZE = 4574861

# White normalises to about 7.3 summed over the channels and black to about -6.0; the
# sigmoid is centred between them and steep enough to answer 0 or 1 for either.
MIDPOINT = 0.67
STEEPNESS = 10.0


def conv(weights, bias, output):
    """A 1 × 1 convolution with one row of channel weights per output channel."""
    kernel = np.array(weights, dtype=np.float32).reshape(len(weights), 3, 1, 1)
    initializers = [numpy_helper.from_array(kernel, output + "_w"),
                    numpy_helper.from_array(np.array(bias, dtype=np.float32), output + "_b")]
    return helper.make_node("Conv", ["input", output + "_w", output + "_b"], [output], kernel_shape=[1, 1]), initializers


def brightness():
    node, initializers = conv([[STEEPNESS] * 3], [-STEEPNESS * MIDPOINT], "sum")
    return [node, helper.make_node("Sigmoid", ["sum"], ["mask"])], initializers, 1


def red():
    node, initializers = conv([[1.0, 0.0, 0.0]], [0.0], "mask")
    return [node], initializers, 1


def red_relu():
    node, initializers = conv([[1.0, 0.0, 0.0]], [0.0], "red")
    return [node, helper.make_node("Relu", ["red"], ["mask"])], initializers, 1


def flat():
    node, initializers = conv([[0.0, 0.0, 0.0]], [0.5], "mask")
    return [node], initializers, 1


def wrong_count():
    node, initializers = conv([[1.0, 0.0, 0.0], [0.0, 1.0, 0.0]], [0.0, 0.0], "mask")
    return [node], initializers, 2


KINDS = {"brightness": brightness, "red": red, "red_relu": red_relu, "flat": flat, "wrong_count": wrong_count}


def build(kind):
    nodes, initializers, channels = KINDS[kind]()
    graph = helper.make_graph(
        nodes, kind,
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, "H", "W"])],
        [helper.make_tensor_value_info("mask", TensorProto.FLOAT, [1, channels, "H", "W"])],
        initializers)
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])


if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    onnx_file.save(build(kind), path, CATALOGUE_SIZE)
