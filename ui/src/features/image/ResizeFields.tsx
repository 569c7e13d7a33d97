import { SelectField } from "../../components/formControls";
import { textFor } from "../../texts/texts.logic";
import { FIT_MODES, sizeFieldValue, type Resize } from "./image.logic";

function NumberField({ label, value, onChange, testId }: { label: string; value: number | undefined; onChange: (value: number | undefined) => void; testId: string }) {
  return (
    <label className="flex items-center gap-1 text-sm">
      <span>{label}</span>
      <input
        type="number"
        min={1}
        max={20000}
        className="w-24 rounded-md border border-border bg-background px-2 py-1"
        value={value ?? ""}
        onChange={(e) => onChange(sizeFieldValue(e.target.value))}
        data-testid={testId}
      />
    </label>
  );
}

/** The inputs of the chosen resize mode. */
export function ResizeFields({ resize, onChange }: { resize: Resize; onChange: (next: Resize) => void }) {
  switch (resize.mode) {
    case "none":
      return null;
    case "percent":
      return <NumberField label="%" value={resize.percent} onChange={(percent) => onChange({ ...resize, percent: percent ?? 100 })} testId="resize-percent" />;
    case "max": {
      const side = (key: "width" | "height", value: number | undefined) => {
        const next = { ...resize };
        if (value === undefined) delete next[key];
        else next[key] = value;
        onChange(next);
      };
      return (
        <>
          <NumberField label={textFor("image.width")} value={resize.width} onChange={(v) => side("width", v)} testId="resize-width" />
          <NumberField label={textFor("image.height")} value={resize.height} onChange={(v) => side("height", v)} testId="resize-height" />
        </>
      );
    }
    case "exact":
      return (
        <>
          <NumberField label={textFor("image.width")} value={resize.width} onChange={(v) => onChange({ ...resize, width: v ?? 1 })} testId="resize-width" />
          <NumberField label={textFor("image.height")} value={resize.height} onChange={(v) => onChange({ ...resize, height: v ?? 1 })} testId="resize-height" />
          <SelectField
            label={textFor("image.fit")}
            value={resize.fit}
            options={FIT_MODES.map((f) => [f, textFor(`image.fitModes.${f}`)] as const)}
            onChange={(fit) => onChange({ ...resize, fit })}
            testId="resize-fit"
          />
        </>
      );
  }
}
