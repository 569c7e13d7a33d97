import { useState, type ReactNode } from "react";
import { pdfApi, type FormField } from "../../bridge/api/pdf";
import { friendlyError } from "../../bridge/errors.logic";
import { Button, ErrorLine } from "../../components/controls";
import { textFor } from "../../texts/texts.logic";
import { baseName } from "../../tool/toolPage.logic";
import { useShellCall } from "../../tool/useShellCall";
import {
  SHAPE_KINDS,
  TEXT_SPOTS,
  currentValue,
  newImageBox,
  newShapeBox,
  newTextBox,
  pageFrom,
  percentOfShare,
  removeAt,
  replaceAt,
  shareFrom,
  sizeFrom,
  strokeFrom,
  textSpotOf,
  widthFrom,
  type FillOptions,
  type FillSpec,
  type ImageBox,
  type ShapeBox,
  type ShapeKind,
  type TextBox,
} from "./fill.logic";
import { CheckField, Note } from "../../components/formControls";
import { NumberField, inputClass, usePicturePick } from "./formParts";
import type { TextKey } from "../../texts/catalogue";

const t = textFor;

/** What was read for a file: its fields or the error text. */
interface Reading {
  file: string;
  fields: FormField[] | null;
  error: string | null;
}

/** The form-filling editor: field values, text boxes, pictures and shapes, all in the fill options. */
export function FillPanel({ options, set, file }: { options: FillOptions; set: (options: FillOptions) => void; file: string | null }) {
  const [reading, setReading] = useState<Reading | null>(null);
  useShellCall(
    file === null ? null : (request) => pdfApi.pdfFormFields(file, request),
    [file],
    (fields) => setReading({ file: file!, fields, error: null }),
    (failure) => setReading({ file: file!, fields: null, error: friendlyError(failure) }),
  );

  if (file === null) return <Note>{t("pdf.pickOne")}</Note>;

  const spec = options.spec;
  const setSpec = (next: FillSpec) => set({ ...options, spec: next });
  const current = reading !== null && reading.file === file ? reading : null;

  return (
    <div className="space-y-4">
      <section aria-label={t("pdf.fill.fields")} className="space-y-2">
        <h3 className="text-sm font-semibold">{t("pdf.fill.fields")}</h3>
        {current === null ? (
          <Note>{t("pdf.fill.loading")}</Note>
        ) : current.error !== null ? (
          <p className="text-sm text-danger">{current.error}</p>
        ) : current.fields!.length === 0 ? (
          <Note>{t("pdf.fill.noFields")}</Note>
        ) : (
          <div className="grid grid-cols-2 gap-3">
            {current.fields!.map((field) => (
              <FieldCell
                key={field.name}
                field={field}
                value={currentValue(spec.values, field.name, field.value)}
                onChange={(value) => setSpec({ ...spec, values: { ...spec.values, [field.name]: value } })}
              />
            ))}
          </div>
        )}
      </section>
      <TextBoxes boxes={spec.texts} set={(texts) => setSpec({ ...spec, texts })} />
      <PicturesAndShapes
        images={spec.images}
        shapes={spec.shapes}
        setImages={(images) => setSpec({ ...spec, images })}
        setShapes={(shapes) => setSpec({ ...spec, shapes })}
      />
    </div>
  );
}

function FieldCell({ field, value, onChange }: { field: FormField; value: string; onChange: (value: string) => void }) {
  const head = (
    <span className="text-sm">
      {field.label ?? field.name} <small className="text-muted-foreground">· p{field.page}</small>
    </span>
  );
  switch (field.kind) {
    case "text":
      return (
        <label className="flex flex-col gap-1">
          {head}
          <input className={inputClass} maxLength={5000} value={value} onChange={(e) => onChange(e.target.value)} data-field={field.name} />
        </label>
      );
    case "checkbox":
      return (
        <div className="flex flex-col gap-1">
          {head}
          <CheckField label={t("pdf.fill.yes")} checked={value === "true"} onChange={(on) => onChange(on ? "true" : "false")} />
        </div>
      );
    case "radio":
      return (
        <fieldset className="flex flex-col gap-1">
          <legend>{head}</legend>
          {field.options.map((option) => (
            <label key={option} className="flex items-center gap-2 text-sm">
              <input type="radio" name={`fill-${field.name}`} checked={value === option} onChange={() => onChange(option)} />
              {option}
            </label>
          ))}
        </fieldset>
      );
    case "choice":
      return (
        <div className="flex flex-col gap-1" title={t("pdf.fill.readOnly")}>
          {head}
          <span className="text-sm">
            {value || "—"} <span className="text-muted-foreground">({t("pdf.fill.readOnly")})</span>
          </span>
        </div>
      );
  }
}

function Card({ children, onRemove }: { children: ReactNode; onRemove: () => void }) {
  return (
    <div className="flex flex-wrap items-center gap-3 rounded-md border border-border p-3">
      {children}
      <Button variant="link" onClick={onRemove}>
        {t("pdf.fill.remove")}
      </Button>
    </div>
  );
}

function PageField({ page, set }: { page: number; set: (page: number) => void }) {
  return <NumberField label={t("pdf.fill.page")} value={page} min={1} className="w-16" onText={(text) => set(pageFrom(text))} />;
}

/** A share of the page typed as a percentage; `from` turns the typed text into the share. */
function ShareField({
  label,
  share,
  set,
  min = 0,
  from = shareFrom,
}: {
  label: TextKey;
  share: number;
  set: (share: number) => void;
  min?: number;
  from?: (text: string) => number;
}) {
  return (
    <NumberField
      label={t(label)}
      value={percentOfShare(share)}
      min={min}
      max={100}
      className="w-16"
      onText={(text) => set(from(text))}
    />
  );
}

function TextBoxes({ boxes, set }: { boxes: TextBox[]; set: (boxes: TextBox[]) => void }) {
  return (
    <section className="space-y-2">
      {boxes.map((box, i) => {
        const change = (next: Partial<TextBox>) => set(replaceAt(boxes, i, { ...box, ...next }));
        return (
          <Card key={i} onRemove={() => set(removeAt(boxes, i))}>
            <textarea
              className={`${inputClass} w-full`}
              rows={2}
              maxLength={1000}
              aria-label={t("pdf.fill.text")}
              placeholder={t("pdf.fill.text")}
              value={box.text}
              onChange={(e) => change({ text: e.target.value })}
            />
            <PageField page={box.page} set={(page) => change({ page })} />
            <label className="flex items-center gap-2 text-sm">
              <span>{t("pdf.fill.where")}</span>
              <select
                className={inputClass}
                value={textSpotOf(box.x, box.y)}
                onChange={(e) => {
                  const spot = TEXT_SPOTS.find((s) => s.id === e.target.value);
                  if (spot) change({ x: spot.x, y: spot.y });
                }}
              >
                {TEXT_SPOTS.map((s) => (
                  <option key={s.id} value={s.id}>
                    {t(`pdf.fill.spots.${s.id}`)}
                  </option>
                ))}
                <option value="custom" disabled>
                  {t("pdf.fill.spots.custom")}
                </option>
              </select>
            </label>
            <ShareField label="pdf.fill.across" share={box.x} set={(x) => change({ x })} />
            <ShareField label="pdf.fill.down" share={box.y} set={(y) => change({ y })} />
            <NumberField label={t("pdf.fill.size")} value={box.size} min={4} max={96} className="w-16" onText={(text) => change({ size: sizeFrom(text) })} />
            <label className="flex items-center gap-2 text-sm">
              <span>{t("pdf.fill.color")}</span>
              <input type="color" value={box.color} onChange={(e) => change({ color: e.target.value })} />
            </label>
          </Card>
        );
      })}
      <Button variant="outline" onClick={() => set([...boxes, newTextBox()])}>
        + {t("pdf.fill.addText")}
      </Button>
    </section>
  );
}

function PicturesAndShapes({
  images = [],
  shapes = [],
  setImages,
  setShapes,
}: {
  images?: ImageBox[];
  shapes?: ShapeBox[];
  setImages: (images: ImageBox[]) => void;
  setShapes: (shapes: ShapeBox[]) => void;
}) {
  const { pick, refused } = usePicturePick();
  const choose = async (i: number) => {
    const path = await pick();
    const box = images[i];
    if (path !== null && box !== undefined) setImages(replaceAt(images, i, { ...box, path }));
  };
  return (
    <section className="space-y-2">
      {refused !== null && <ErrorLine testId="picture-refused">{refused}</ErrorLine>}
      {images.map((box, i) => {
        const change = (next: Partial<ImageBox>) => setImages(replaceAt(images, i, { ...box, ...next }));
        return (
          <Card key={`i${i}`} onRemove={() => setImages(removeAt(images, i))}>
            <Button variant="outline" title={box.path || undefined} onClick={() => void choose(i)}>
              {box.path ? baseName(box.path) : t("pdf.fill.choosePicture")}
            </Button>
            <PageField page={box.page} set={(page) => change({ page })} />
            <ShareField label="pdf.fill.across" share={box.x} set={(x) => change({ x })} />
            <ShareField label="pdf.fill.down" share={box.y} set={(y) => change({ y })} />
            <ShareField label="pdf.fill.width" min={1} from={widthFrom} share={box.width} set={(width) => change({ width })} />
          </Card>
        );
      })}
      {shapes.map((box, i) => {
        const change = (next: Partial<ShapeBox>) => setShapes(replaceAt(shapes, i, { ...box, ...next }));
        return (
          <Card key={`s${i}`} onRemove={() => setShapes(removeAt(shapes, i))}>
            <label className="flex items-center gap-2 text-sm">
              <span className="sr-only">{t("pdf.fill.addShape")}</span>
              <select
                aria-label={t("pdf.fill.addShape")}
                className={inputClass}
                value={box.kind}
                onChange={(e) => change({ kind: e.target.value as ShapeKind })}
              >
                {SHAPE_KINDS.map((k) => (
                  <option key={k} value={k}>
                    {t(`pdf.fill.shapes.${k}`)}
                  </option>
                ))}
              </select>
            </label>
            <PageField page={box.page} set={(page) => change({ page })} />
            <ShareField label="pdf.fill.across" share={box.x} set={(x) => change({ x })} />
            <ShareField label="pdf.fill.down" share={box.y} set={(y) => change({ y })} />
            <ShareField label="pdf.fill.width" share={box.w} set={(w) => change({ w })} />
            <ShareField label="pdf.fill.height" share={box.h} set={(h) => change({ h })} />
            <label className="flex items-center gap-2 text-sm">
              <span>{t("pdf.fill.color")}</span>
              <input type="color" value={box.color} onChange={(e) => change({ color: e.target.value })} />
            </label>
            {(box.kind === "rect" || box.kind === "ellipse") && (
              <CheckField label={t("pdf.fill.filled")} checked={box.filled} onChange={(filled) => change({ filled })} />
            )}
            {box.kind !== "highlight" && (
              <NumberField
                label={t("pdf.fill.lineWidth")}
                value={box.stroke}
                min={0.25}
                max={20}
                step={0.5}
                className="w-16"
                onText={(text) => change({ stroke: strokeFrom(text) })}
              />
            )}
          </Card>
        );
      })}
      <div className="flex gap-2">
        <Button variant="outline" onClick={() => setImages([...images, newImageBox()])}>
          + {t("pdf.fill.addPicture")}
        </Button>
        <Button variant="outline" onClick={() => setShapes([...shapes, newShapeBox()])}>
          + {t("pdf.fill.addShape")}
        </Button>
      </div>
      <Note>{t("pdf.fill.editNote")}</Note>
    </section>
  );
}
