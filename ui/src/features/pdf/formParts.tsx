import { SelectField } from "../../components/formControls";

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
