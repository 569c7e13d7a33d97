import { useState, type KeyboardEvent } from "react";
import { cn } from "../../components/cn";
import { textFor } from "../../texts/texts.logic";
import { accelFromKeyEvent, accelLabel } from "./shortcuts.logic";

/**
 * A shortcut shown as its keys; a click records a new one from the next
 * complete key press (modifiers first, the key last). Escape leaves it as it was.
 */
export function ShortcutField({ value, onChange, label }: { value: string; onChange: (accelerator: string) => void; label?: string }) {
  const [recording, setRecording] = useState(false);

  const onKeyDown = (e: KeyboardEvent) => {
    if (!recording) return;
    e.preventDefault();
    e.stopPropagation();
    if (e.key === "Escape") {
      setRecording(false);
      return;
    }
    const accelerator = accelFromKeyEvent(e);
    if (accelerator === null) return;
    setRecording(false);
    onChange(accelerator);
  };

  return (
    <button
      type="button"
      aria-label={label}
      aria-pressed={recording}
      data-recording={recording}
      className={cn(
        "min-w-44 rounded-md border px-3 py-1.5 text-left font-mono text-xs",
        recording ? "border-primary bg-primary text-primary-foreground" : "border-border bg-muted",
      )}
      onClick={() => setRecording(true)}
      onBlur={() => setRecording(false)}
      onKeyDown={onKeyDown}
    >
      {recording ? textFor("capture.pressKeys") : accelLabel(value)}
    </button>
  );
}
