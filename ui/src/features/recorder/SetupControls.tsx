import { cn } from "../../components/cn";
import type { TextKey } from "../../texts/catalogue";
import { textFor } from "../../texts/texts.logic";

// The set-up's small form pieces.

export const selectClass = "rounded-md border border-border bg-background px-2 py-1";

export function Check({
  label,
  checked,
  disabled = false,
  onChange,
}: {
  label: TextKey;
  checked: boolean;
  disabled?: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <label className={cn("flex items-center gap-1.5", disabled && "opacity-50")}>
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      {textFor(label)}
    </label>
  );
}

/** A device list with a "none" entry first. */
export function NamedList({
  label,
  none,
  names,
  value,
  onChange,
}: {
  label: TextKey;
  none: TextKey;
  names: readonly string[];
  value: string | null;
  onChange: (name: string | null) => void;
}) {
  // Names come back exactly as the system reports them; the index keeps an empty name distinct from "none".
  const index = value === null ? -1 : names.indexOf(value);
  return (
    <label className="flex items-center gap-2">
      <span>{textFor(label)}</span>
      <select className={selectClass} value={index} onChange={(e) => onChange(Number(e.target.value) < 0 ? null : names[Number(e.target.value)]!)}>
        <option value={-1}>{textFor(none)}</option>
        {names.map((name, i) => (
          <option key={i} value={i}>
            {name}
          </option>
        ))}
      </select>
    </label>
  );
}
