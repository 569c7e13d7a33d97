import { useState } from "react";
import { cn } from "../../components/cn";
import { parseTimecode } from "./video.logic";

/** A trim time; red while its text is no time. It passes on undefined, a number or NaN. */
export function TimeField({ label, onChange, testId }: { label: string; onChange: (seconds: number | undefined) => void; testId: string }) {
  const [text, setText] = useState("");
  const invalid = Number.isNaN(parseTimecode(text));
  return (
    <label className="flex items-center gap-2 text-sm">
      <span>{label}</span>
      <input
        type="text"
        inputMode="decimal"
        placeholder="0:00"
        aria-invalid={invalid}
        className={cn("w-24 rounded-md border bg-background px-2 py-1 tabular-nums", invalid ? "border-danger text-danger" : "border-border")}
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          onChange(parseTimecode(e.target.value));
        }}
        data-testid={testId}
      />
    </label>
  );
}
