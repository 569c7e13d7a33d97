import { Type } from "lucide-react";
import { contrastOf, textBox, textFontSize } from "../history.logic";
import type { DrawingTool } from "./tool";

// Ethiopic letters come from the bundled font; the Windows families stand in where it is missing.
const TEXT_FAMILIES = 'system-ui, "Abyssinica SIL", "Nyala", "Ebrima", sans-serif';
const LINE_HEIGHT = 1.25;

// A label on a see-through box of the contrasting colour, one line per line of the text.
export const textTool: DrawingTool = {
  icon: Type,
  gesture: "type",
  draw(ctx, shape, at) {
    const size = textFontSize(shape.width);
    ctx.font = `600 ${size}px ${TEXT_FAMILIES}`;
    ctx.textBaseline = "top";
    const lines = (shape.text ?? "").split("\n");
    const widest = Math.max(0, ...lines.map((line) => ctx.measureText(line).width));
    const box = textBox(at, widest, lines.length, size);
    ctx.globalAlpha = 0.85;
    ctx.fillStyle = contrastOf(shape.color);
    ctx.fillRect(box.x, box.y, box.width, box.height);
    ctx.globalAlpha = 1;
    ctx.fillStyle = shape.color;
    lines.forEach((line, i) => ctx.fillText(line, at.x, at.y + i * size * LINE_HEIGHT));
  },
};
