import { useState } from "react";
import { pickers } from "../../bridge/pickers";
import { SelectField } from "../../components/formControls";
import { fillText, textFor } from "../../texts/texts.logic";
import { baseName } from "../../tool/toolPage.logic";
import { isPlacedPicture } from "./formPieces.logic";

// Small form pieces the PDF operation forms share.

export const inputClass = "rounded-md border border-border bg-background px-2 py-1 text-sm";

/** A labelled menu whose choices are {value, text} records. */
export function Menu<T extends string>({
  label,
  value,
  choices,
  onChange,
  testId,
}: {
  label: string;
  value: T;
  choices: readonly { value: T; text: string }[];
  onChange: (value: T) => void;
  testId?: string;
}) {
  const options = choices.map((c) => [c.value, c.text] as const);
  return <SelectField label={label} value={value} options={options} onChange={onChange} testId={testId} />;
}

/**
 * A number field whose typed text stays as typed; `onText` turns it into the
 * stored value. `value` is what the stored value shows as.
 */
export function NumberField({
  label,
  value,
  onText,
  min,
  max,
  step,
  suffix,
  className = "w-20",
}: {
  label: string;
  value: number | null;
  onText: (text: string) => void;
  min?: number;
  max?: number;
  step?: number;
  suffix?: string;
  className?: string;
}) {
  return (
    <label className="flex items-center gap-2 text-sm">
      <span>{label}</span>
      <input
        type="number"
        className={`${inputClass} ${className}`}
        value={value === null || Number.isNaN(value) ? "" : value}
        min={min}
        max={max}
        step={step}
        onChange={(e) => onText(e.target.value)}
      />
      {suffix && <span>{suffix}</span>}
    </label>
  );
}

/**
 * The picture dialog for a signature or a placed picture: `pick` answers the
 * chosen picture, or null when none was chosen or the file is no picture, in
 * which case `refused` says so until the next pick.
 */
export function usePicturePick(): { pick: () => Promise<string | null>; refused: string | null } {
  const [refused, setRefused] = useState<string | null>(null);
  const pick = async () => {
    const path = await pickers.pickImage().catch(() => null);
    if (path === null) return null;
    if (!isPlacedPicture(path)) {
      setRefused(fillText(textFor("pdf.notPicture"), { name: baseName(path) }));
      return null;
    }
    setRefused(null);
    return path;
  };
  return { pick, refused };
}

/** A password field that no browser offers to fill in. */
export function PasswordField({ label, value, onChange }: { label: string; value: string; onChange: (text: string) => void }) {
  return (
    <label className="flex items-center gap-3 text-sm">
      <span className="w-36">{label}</span>
      <input type="password" autoComplete="new-password" className={inputClass} value={value} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}
