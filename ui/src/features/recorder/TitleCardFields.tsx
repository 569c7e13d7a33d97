import type { TextKey } from "../../texts/catalogue";
import { textFor } from "../../texts/texts.logic";
import { cardSeconds } from "./editor.logic";

/** The opening and closing cards' texts and how long each shows. */
export function TitleCardFields({
  opening,
  closing,
  seconds,
  onOpening,
  onClosing,
  onSeconds,
}: {
  opening: string;
  closing: string;
  seconds: number;
  onOpening: (text: string) => void;
  onClosing: (text: string) => void;
  onSeconds: (seconds: number) => void;
}) {
  return (
    <div className="space-y-2 border-t border-border pt-4">
      <h3 className="text-sm font-semibold">{textFor("recorder.cards.title")}</h3>
      <div className="grid gap-3 text-sm sm:grid-cols-[1fr_1fr_auto]">
        <CardText label="recorder.cards.intro" placeholder="recorder.cards.introPlaceholder" value={opening} onChange={onOpening} />
        <CardText label="recorder.cards.outro" placeholder="recorder.cards.outroPlaceholder" value={closing} onChange={onClosing} />
        <label className="flex flex-col gap-1">
          <span>{textFor("recorder.cards.seconds")}</span>
          <input
            type="number"
            min={1}
            max={10}
            step="any"
            value={seconds}
            onChange={(e) => onSeconds(cardSeconds(e.target.value))}
            className="w-24 rounded-md border border-border bg-background px-2 py-1"
          />
        </label>
      </div>
    </div>
  );
}

function CardText({
  label,
  placeholder,
  value,
  onChange,
}: {
  label: TextKey;
  placeholder: TextKey;
  value: string;
  onChange: (text: string) => void;
}) {
  return (
    <label className="flex flex-col gap-1">
      <span>{textFor(label)}</span>
      <textarea
        rows={2}
        maxLength={200}
        placeholder={textFor(placeholder)}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        className="resize-none rounded-md border border-border bg-background px-2 py-1"
      />
    </label>
  );
}
