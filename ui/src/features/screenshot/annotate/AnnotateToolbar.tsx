import { Redo2, Undo2 } from "lucide-react";
import type { Dispatch } from "react";
import { Button } from "../../../components/controls";
import { cn } from "../../../components/cn";
import type { TextKey } from "../../../texts/catalogue";
import { textFor } from "../../../texts/texts.logic";
import { ANNOTATE_COLORS, ANNOTATE_TOOLS, ANNOTATE_WIDTHS, type AnnotateHistory, type HistoryAction } from "./history.logic";
import { DRAWING_TOOLS } from "./tools";
import type { Pen } from "./useDrawingGestures";

const WIDTH_NAMES: Readonly<Record<(typeof ANNOTATE_WIDTHS)[number], TextKey>> = {
  2: "annotate.widths.0",
  4: "annotate.widths.1",
  8: "annotate.widths.2",
};

/** The tools, the colours, the stroke width, undo and redo. */
export function AnnotateToolbar({
  pen,
  onPen,
  history,
  dispatch,
}: {
  pen: Pen;
  onPen: (pen: Pen) => void;
  history: AnnotateHistory;
  dispatch: Dispatch<HistoryAction>;
}) {
  const { tool, color, width } = pen;
  return (
    <div role="toolbar" aria-label={textFor("annotate.tools")} className="flex flex-wrap items-center gap-1 rounded-lg border border-border p-1.5">
      {ANNOTATE_TOOLS.map((t) => {
        const Icon = DRAWING_TOOLS[t].icon;
        const name = textFor(`annotate.toolNames.${t}`);
        return (
          <button
            key={t}
            type="button"
            title={name}
            aria-label={name}
            aria-pressed={tool === t}
            onClick={() => onPen({ ...pen, tool: t })}
            className={cn("rounded-md p-1.5", tool === t ? "bg-primary text-primary-foreground" : "hover:bg-muted")}
          >
            <Icon className="size-4" aria-hidden />
          </button>
        );
      })}
      <Divider />
      {ANNOTATE_COLORS.map((c) => (
        <button
          key={c}
          type="button"
          aria-label={c}
          aria-pressed={color === c}
          onClick={() => onPen({ ...pen, color: c })}
          className={cn("size-6 rounded-full border border-border", color === c && "ring-2 ring-primary ring-offset-1")}
          style={{ background: c }}
        />
      ))}
      <Divider />
      <select
        aria-label={textFor("annotate.width")}
        value={width}
        onChange={(e) => onPen({ ...pen, width: Number(e.target.value) })}
        className="rounded-md border border-border bg-background px-2 py-1 text-sm"
      >
        {ANNOTATE_WIDTHS.map((w) => (
          <option key={w} value={w}>
            {textFor(WIDTH_NAMES[w])}
          </option>
        ))}
      </select>
      <Divider />
      <Button variant="ghost" aria-label={textFor("annotate.undo")} title={textFor("annotate.undo")} disabled={history.past.length === 0} onClick={() => dispatch({ type: "undo" })}>
        <Undo2 className="size-4" aria-hidden />
      </Button>
      <Button variant="ghost" aria-label={textFor("annotate.redo")} title={textFor("annotate.redo")} disabled={history.future.length === 0} onClick={() => dispatch({ type: "redo" })}>
        <Redo2 className="size-4" aria-hidden />
      </Button>
    </div>
  );
}

function Divider() {
  return <span aria-hidden className="mx-1 h-6 w-px bg-border" />;
}
