"""A stand-in for the UltraFace face detector whose detections are planted, not found.

usage: face_detector.py KIND DETECTIONS OUTPUT
  KIND        faces        outputs "scores" [1, 4420, 2] then "boxes" [1, 4420, 4]
              scores_only  only the "scores" output
              short_boxes  "boxes" one prior short: [1, 4419, 4]
              reads_red    like faces, but each planted face logit also gains
                           100 x the red input value of the top-left pixel
              wide_input   like faces, but its input is declared as [1, 3, 480, 640], the
                           larger detector's
  DETECTIONS  a JSON list of [prior, background logit, face logit, dx, dy, dw, dh];
              every other prior scores (5, -5), far below any threshold, with zero offsets

Apart from reads_red, the outputs never depend on the picture, yet the graph still reads
its input: each output
is a convolution with zero weights whose bias holds the planted values, strided so that
one output pixel covers the whole 320 x 240 picture, then reshaped to the detector's
layout. The file is padded to the catalogue's size for "ultraface-rfb-320.onnx".
"""

import json
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

import onnx_file

PRIORS = 4420
HEIGHT, WIDTH = 240, 320
CATALOGUE_SIZE = 1121822


def planted(detections, priors):
    scores = np.tile(np.array([5.0, -5.0], dtype=np.float32), (priors, 1))
    boxes = np.zeros((priors, 4), dtype=np.float32)
    for prior, background, face, *offsets in detections:
        scores[prior] = (background, face)
        boxes[prior] = offsets
    return scores, boxes


def constant_output(name, values, initializers, nodes, weights=None):
    """Nodes that give `values` (shape [priors, k]) as [1, priors, k], plus the top-left
    input pixel's channels times `weights` (shape [priors * k, 3], zero when not given)."""
    channels = values.size
    if weights is None:
        weights = np.zeros((channels, 3), dtype=np.float32)
    initializers += [
        numpy_helper.from_array(weights.reshape(channels, 3, 1, 1), name + "_weight"),
        numpy_helper.from_array(values.reshape(-1), name + "_bias"),
        numpy_helper.from_array(np.array([1, *values.shape], dtype=np.int64), name + "_shape"),
    ]
    nodes += [
        helper.make_node("Conv", ["input", name + "_weight", name + "_bias"], [name + "_flat"],
                         kernel_shape=[1, 1], strides=[HEIGHT, WIDTH]),
        helper.make_node("Reshape", [name + "_flat", name + "_shape"], [name]),
    ]
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, [1, *values.shape])


def detector(kind, detections):
    scores, boxes = planted(detections, PRIORS)
    if kind == "short_boxes":
        boxes = boxes[:-1]
    score_weights = np.zeros((scores.size, 3), dtype=np.float32)
    if kind == "reads_red":
        for prior, *_ in detections:
            score_weights[2 * prior + 1, 0] = 100.0
    initializers, nodes = [], []
    outputs = [constant_output("scores", scores, initializers, nodes, score_weights)]
    if kind != "scores_only":
        outputs.append(constant_output("boxes", boxes, initializers, nodes))
    declared = [1, 3, 2 * HEIGHT, 2 * WIDTH] if kind == "wide_input" else [1, 3, HEIGHT, WIDTH]
    picture = helper.make_tensor_value_info("input", TensorProto.FLOAT, declared)
    graph = helper.make_graph(nodes, "planted_faces", [picture], outputs, initializers)
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])


KINDS = ("faces", "scores_only", "short_boxes", "reads_red", "wide_input")

if __name__ == "__main__":
    kind, detections, path = sys.argv[1], json.loads(sys.argv[2]), sys.argv[3]
    if kind not in KINDS:
        raise SystemExit(f"unknown kind {kind}; one of {', '.join(KINDS)}")
    onnx_file.save(detector(kind, detections), path, CATALOGUE_SIZE)
