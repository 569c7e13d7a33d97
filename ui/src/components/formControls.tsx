import type { ReactNode } from "react";
import { cn } from "./cn";

// Small form pieces the option panels, the settings and the tool screens share.

/** A short line of help, small and muted. */
export function Hint({ children }: { children: string }) {
  return <p className="text-xs text-muted-foreground">{children}</p>;
}

/** A muted note at the size of the text around it. */
export function Note({ children }: { children: ReactNode }) {
  return <p className="text-sm text-muted-foreground">{children}</p>;
}

/** A toggle chip, announced as pressed while on. */
export function Chip({
  pressed,
  onClick,
  children,
  emphasised = false,
  testId,
}: {
  pressed: boolean;
  onClick?: () => void;
  children: ReactNode;
  emphasised?: boolean;
  testId?: string;
}) {
  return (
    <button
      type="button"
      aria-pressed={pressed}
      onClick={onClick}
      data-testid={testId}
      className={cn(
        "rounded-full border px-3 py-1 text-sm transition-colors",
        pressed || emphasised
          ? "border-primary bg-primary-tint text-foreground"
          : "border-border bg-background text-muted-foreground hover:bg-muted",
      )}
    >
      {children}
    </button>
  );
}

/** A labelled row of presets; the one the options match shows as pressed. */
export function PresetChips<T extends string>({
  label,
  presets,
  active,
  nameOf,
  onPick,
}: {
  label: string;
  presets: readonly T[];
  active: T | null;
  nameOf: (preset: T) => string;
  onPick: (preset: T) => void;
}) {
  return (
    <div className="flex flex-wrap items-center gap-2 text-sm">
      <span>{label}</span>
      {presets.map((name) => (
        <Chip key={name} pressed={active === name} onClick={() => onPick(name)}>
          {nameOf(name)}
        </Chip>
      ))}
    </div>
  );
}

/** A menu with its label before it; the options are [value, text] pairs. */
export function SelectField<T extends string>({
  label,
  value,
  options,
  onChange,
  title,
  testId,
}: {
  label: string;
  value: T;
  options: readonly (readonly [T, string])[];
  onChange: (value: T) => void;
  title?: string;
  testId?: string;
}) {
  return (
    <label className="flex items-center gap-2 text-sm" title={title}>
      <span>{label}</span>
      <select
        className="rounded-md border border-border bg-background px-2 py-1"
        value={value}
        onChange={(e) => onChange(e.target.value as T)}
        data-testid={testId}
      >
        {options.map(([v, text]) => (
          <option key={v} value={v}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

const KEEP = "keep";

/** A menu of numbers whose first choice, "keep", leaves the number unset. */
export function OptionalNumberField({
  label,
  keepText,
  value,
  choices,
  choiceText = String,
  onChange,
  testId,
}: {
  label: string;
  keepText: string;
  value: number | undefined;
  choices: readonly number[];
  choiceText?: (choice: number) => string;
  onChange: (value: number | undefined) => void;
  testId?: string;
}) {
  return (
    <SelectField
      label={label}
      value={value === undefined ? KEEP : String(value)}
      options={[[KEEP, keepText], ...choices.map((n) => [String(n), choiceText(n)] as const)]}
      onChange={(v) => onChange(v === KEEP ? undefined : Number(v))}
      testId={testId}
    />
  );
}

/** A range whose value shows beside it as a percentage; the PDF forms space it a little wider. */
export function PercentSlider({
  label,
  value,
  min,
  max,
  onChange,
  testId,
  wide = false,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  onChange: (value: number) => void;
  testId?: string;
  wide?: boolean;
}) {
  return (
    <label className={wide ? "flex items-center gap-3 text-sm" : "flex items-center gap-2 text-sm"}>
      <span>{label}</span>
      <input type="range" min={min} max={max} value={value} onChange={(e) => onChange(Number(e.target.value))} data-testid={testId} />
      <span className="w-10 tabular-nums">{`${value}%`}</span>
    </label>
  );
}

/** A check box with its label after it. */
export function CheckField({
  label,
  checked,
  onChange,
  title,
  testId,
}: {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  title?: string;
  testId?: string;
}) {
  return (
    <label className="flex items-center gap-2 text-sm" title={title}>
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} data-testid={testId} />
      <span>{label}</span>
    </label>
  );
}
