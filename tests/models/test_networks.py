"""Tiny networks for the inference layer's own tests.

usage: test_networks.py KIND OUTPUT
  double       output "doubled" = 2 × input, with open batch, height and width
  two_outputs  outputs "second" (input + 1) then "first" (input × 3), named so that
               sorting them by name would swap them
  half         like double, but its weight stored in half precision
  quantised    a dynamically quantised matrix product
  huge_constant  makes a 1000000 × 1000000 tensor from a shape stored in the file
"""

import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

import onnx_file


def picture_input():
    return helper.make_tensor_value_info("input", TensorProto.FLOAT, ["N", 3, "H", "W"])


def output(name):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, ["N", 3, "H", "W"])


def model(nodes, outputs, initializers, name):
    graph = helper.make_graph(nodes, name, [picture_input()], outputs, initializers)
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])


def double():
    two = numpy_helper.from_array(np.array(2.0, dtype=np.float32), "two")
    return model([helper.make_node("Mul", ["input", "two"], ["doubled"])], [output("doubled")], [two], "double")


def two_outputs():
    one = numpy_helper.from_array(np.array(1.0, dtype=np.float32), "one")
    three = numpy_helper.from_array(np.array(3.0, dtype=np.float32), "three")
    nodes = [helper.make_node("Add", ["input", "one"], ["second"]), helper.make_node("Mul", ["input", "three"], ["first"])]
    return model(nodes, [output("second"), output("first")], [one, three], "two_outputs")


def half():
    two = numpy_helper.from_array(np.array(2.0, dtype=np.float16), "two")
    nodes = [helper.make_node("Cast", ["two"], ["two_f"], to=TensorProto.FLOAT),
             helper.make_node("Mul", ["input", "two_f"], ["doubled"])]
    return model(nodes, [output("doubled")], [two], "half")


def quantised():
    weights = numpy_helper.from_array(np.ones((4, 4), dtype=np.uint8), "weights")
    nodes = [helper.make_node("DynamicQuantizeLinear", ["input"], ["q", "scale", "zero"]),
             helper.make_node("MatMulInteger", ["q", "weights", "zero"], ["product"]),
             helper.make_node("Cast", ["product"], ["result"], to=TensorProto.FLOAT)]
    return model(nodes, [output("result")], [weights], "quantised")


def huge_constant():
    shape = numpy_helper.from_array(np.array([1, 3, 1000000, 1000000], dtype=np.int64), "shape")
    nodes = [helper.make_node("ConstantOfShape", ["shape"], ["filled"]),
             helper.make_node("Add", ["input", "filled"], ["result"])]
    return model(nodes, [output("result")], [shape], "huge_constant")


KINDS = {"double": double, "two_outputs": two_outputs, "half": half, "quantised": quantised,
         "huge_constant": huge_constant}

if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    onnx_file.save(KINDS[kind](), path)
