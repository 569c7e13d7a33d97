import type { AnnotateTool } from "../history.logic";
import { arrowTool } from "./arrow";
import { blurTool } from "./blur";
import { cropTool } from "./crop";
import { ellipseTool } from "./ellipse";
import { highlightTool } from "./highlight";
import { lineTool } from "./line";
import { penTool } from "./pen";
import { rectTool } from "./rect";
import { stepTool } from "./step";
import { textTool } from "./text";
import type { DrawingTool } from "./tool";

/** Every tool of the editor by its id; the toolbar shows them in the order of `ANNOTATE_TOOLS`. */
export const DRAWING_TOOLS: Readonly<Record<AnnotateTool, DrawingTool>> = {
  arrow: arrowTool,
  rect: rectTool,
  ellipse: ellipseTool,
  line: lineTool,
  pen: penTool,
  highlight: highlightTool,
  text: textTool,
  step: stepTool,
  blur: blurTool,
  crop: cropTool,
};
