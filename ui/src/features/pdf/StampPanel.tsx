import { Button, ErrorLine } from "../../components/controls";
import { textFor } from "../../texts/texts.logic";
import { baseName } from "../../tool/toolPage.logic";
import { CheckField, Note, PercentSlider } from "../../components/formControls";
import { Menu, NumberField, inputClass, usePicturePick } from "./formParts";
import {
  PAGE_NUMBER_POSITIONS,
  PAGE_NUMBER_STYLES,
  SIGNATURE_SPOTS,
  numberStart,
  signaturePage,
  signatureSpotOf,
  styleExample,
} from "./formPieces.logic";
import type { OpFormProps } from "./operation";
import type { PageNumbers, Signature, StampOptions, StampSpec, Watermark } from "./stamp.logic";

const t = textFor;

/** The form of page numbers, watermark and signature: each sets only its own part of `spec`. */
export function StampPanel({ options, set }: OpFormProps<StampOptions>) {
  const spec = options.spec;
  const setSpec = (next: StampSpec) => set({ ...options, spec: next });
  if (spec.pageNumbers) return <NumbersForm spec={spec} numbers={spec.pageNumbers} setSpec={setSpec} />;
  if (spec.watermark) return <WatermarkForm mark={spec.watermark} set={(watermark) => setSpec({ watermark })} />;
  if (spec.signature) return <SignatureForm sig={spec.signature} set={(signature) => setSpec({ signature })} />;
  return null;
}

function NumbersForm({ spec, numbers, setSpec }: { spec: StampSpec; numbers: PageNumbers; setSpec: (spec: StampSpec) => void }) {
  const setNumbers = (next: Partial<PageNumbers>) => setSpec({ ...spec, pageNumbers: { ...numbers, ...next } });
  const band = (which: "header" | "footer") => {
    const on = spec[which] !== undefined;
    const toggle = (tick: boolean) => {
      const next = { ...spec };
      if (tick) next[which] = "";
      else delete next[which];
      setSpec(next);
    };
    return (
      <div className="flex items-center gap-3">
        <CheckField label={t(`pdf.stamp.${which}`)} checked={on} onChange={toggle} />
        {on && (
          <input
            aria-label={t(`pdf.stamp.${which}`)}
            className={`${inputClass} flex-1`}
            maxLength={200}
            value={spec[which]}
            onChange={(e) => setSpec({ ...spec, [which]: e.target.value })}
          />
        )}
      </div>
    );
  };
  return (
    <>
      <Menu
        label={t("pdf.stamp.format")}
        value={numbers.format}
        choices={PAGE_NUMBER_STYLES.map((s) => ({ value: s, text: styleExample(s) }))}
        onChange={(format) => setNumbers({ format })}
      />
      <Menu
        label={t("pdf.stamp.position")}
        value={numbers.position}
        choices={PAGE_NUMBER_POSITIONS.map((p) => ({ value: p, text: t(`pdf.stamp.edges.${p}`) }))}
        onChange={(position) => setNumbers({ position })}
      />
      <NumberField label={t("pdf.stamp.start")} value={numbers.start} min={0} max={100000} onText={(text) => setNumbers({ start: numberStart(text) })} />
      <CheckField label={t("pdf.stamp.skipFirst")} checked={numbers.skipFirst} onChange={(skipFirst) => setNumbers({ skipFirst })} />
      {band("header")}
      {band("footer")}
    </>
  );
}

function WatermarkForm({ mark, set }: { mark: Watermark; set: (mark: Watermark) => void }) {
  return (
    <>
      <label className="flex items-center gap-3 text-sm">
        <span>{t("pdf.stamp.text")}</span>
        <input
          className={`${inputClass} flex-1`}
          maxLength={200}
          placeholder={t("pdf.stamp.watermarkPlaceholder")}
          value={mark.text}
          onChange={(e) => set({ ...mark, text: e.target.value })}
        />
      </label>
      <PercentSlider label={t("pdf.stamp.opacity")} value={Math.round(mark.opacity * 100)} min={5} max={60} onChange={(n) => set({ ...mark, opacity: n / 100 })} wide />
      <Note>{t("pdf.stamp.watermarkHint")}</Note>
    </>
  );
}

type PageChoice = "last" | "first" | "number";

function SignatureForm({ sig, set }: { sig: Signature; set: (sig: Signature) => void }) {
  const { pick, refused } = usePicturePick();
  const choose = async () => {
    const path = await pick();
    if (path !== null) set({ ...sig, image: path });
  };
  const pageChoice: PageChoice = sig.page === 0 ? "last" : sig.page === 1 ? "first" : "number";
  const pickPage = (choice: PageChoice) => set({ ...sig, page: choice === "last" ? 0 : choice === "first" ? 1 : 2 });
  const spot = signatureSpotOf(sig.x, sig.y);
  return (
    <>
      <div className="flex items-center gap-3">
        <Button variant="outline" onClick={() => void choose()} title={sig.image || undefined}>
          {sig.image ? baseName(sig.image) : t("pdf.stamp.chooseSignature")}
        </Button>
      </div>
      {refused !== null && <ErrorLine testId="picture-refused">{refused}</ErrorLine>}
      <Note>{t("pdf.stamp.signatureHint")}</Note>
      <div className="flex flex-wrap items-center gap-3">
        <Menu<PageChoice>
          label={t("pdf.stamp.page")}
          value={pageChoice}
          choices={[
            { value: "last", text: t("pdf.stamp.lastPage") },
            { value: "first", text: t("pdf.stamp.firstPage") },
            { value: "number", text: t("pdf.stamp.pageNumber") },
          ]}
          onChange={pickPage}
        />
        {sig.page >= 2 && (
          <input
            type="number"
            aria-label={t("pdf.stamp.pageNumber")}
            className={`${inputClass} w-20`}
            min={2}
            value={sig.page}
            onChange={(e) => set({ ...sig, page: signaturePage(e.target.value) })}
          />
        )}
      </div>
      <Menu
        label={t("pdf.stamp.position")}
        value={spot}
        choices={SIGNATURE_SPOTS.map((s) => ({ value: s.id, text: t(`pdf.stamp.spots.${s.id}`) }))}
        onChange={(id) => {
          const chosen = SIGNATURE_SPOTS.find((s) => s.id === id)!;
          set({ ...sig, x: chosen.x, y: chosen.y });
        }}
      />
      <PercentSlider label={t("pdf.stamp.size")} value={Math.round(sig.width * 100)} min={10} max={50} onChange={(n) => set({ ...sig, width: n / 100 })} wide />
    </>
  );
}
