import { Upload } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { isShell, onDragDrop } from "../bridge/api/shell";
import { pickers } from "../bridge/pickers";
import { cn } from "../components/cn";
import { Button } from "../components/controls";
import { Note } from "../components/formControls";
import { textFor } from "../texts/texts.logic";

/**
 * Drag-and-drop events belong to the whole window, so files dropped anywhere
 * land here and the zone lights up while they are dragged over the window.
 */
export function DropZone({ onPaths, compact = false }: { onPaths: (paths: string[]) => void; compact?: boolean }) {
  const [active, setActive] = useState(false);
  const latest = useRef(onPaths);
  latest.current = onPaths;

  useEffect(() => {
    if (!isShell) return;
    return onDragDrop((event) => {
      if (event.kind === "enter" || event.kind === "over") setActive(true);
      else if (event.kind === "leave") setActive(false);
      else {
        setActive(false);
        if (event.paths.length > 0) latest.current(event.paths);
      }
    });
  }, []);

  const browse = async () => {
    const paths = await pickers.pickFiles().catch(() => []);
    if (paths.length > 0) latest.current(paths);
  };

  return (
    <div
      data-testid="dropzone"
      data-active={active || undefined}
      className={cn(
        "flex flex-col items-center justify-center gap-3 rounded-xl border-2 border-dashed border-border text-center transition-colors",
        compact ? "px-4 py-4" : "px-6 py-10",
        active && "border-primary bg-primary-tint",
      )}
    >
      {!compact && <Upload size={40} className="text-muted-foreground" aria-hidden="true" />}
      <Note>{textFor("dropzone.hint")}</Note>
      <Button variant="outline" onClick={browse}>
        {textFor("dropzone.browse")}
      </Button>
    </div>
  );
}
