import { ArrowLeft } from "lucide-react";
import { useMemo, useState } from "react";
import { Button } from "../../components/controls";
import { useSettingsStore } from "../../stores/settings";
import { textFor } from "../../texts/texts.logic";
import { ToolPage } from "../../tool/ToolPage";
import { ToolScreen } from "../../tool/ToolScreen";
import { useLeftOptions } from "./leftOptions";
import {
  PDF_OPERATIONS,
  openingOptions,
  pdfOperation,
  pdfOptionsToSend,
  validatePdfOptions,
  type PdfOpId,
  type PdfOptions,
} from "./pdfOptions.logic";

const t = textFor;

export function PdfScreen() {
  const [chosen, setChosen] = useState<PdfOpId | null>(null);
  return (
    <ToolScreen tool="pdf">
      {chosen === null ? <PdfOpPicker onPick={setChosen} /> : <PdfOpPage key={chosen} id={chosen} onBack={() => setChosen(null)} />}
    </ToolScreen>
  );
}

export function PdfOpPicker({ onPick }: { onPick: (id: PdfOpId) => void }) {
  return (
    <section aria-label={t("pdf.choose")} className="space-y-3">
      <h2 className="text-sm font-semibold">{t("pdf.choose")}</h2>
      <div className="grid grid-cols-2 gap-3 sm:grid-cols-3">
        {PDF_OPERATIONS.map(({ id, icon: Icon }) => (
          <button
            key={id}
            type="button"
            onClick={() => onPick(id)}
            className="flex flex-col items-start gap-1 rounded-lg border border-border p-3 text-left transition-colors hover:bg-muted"
            data-op={id}
          >
            <Icon className="size-5 text-primary" aria-hidden />
            <span className="text-sm font-semibold">{t(`pdf.ops.${id}.name`)}</span>
            <span className="text-xs text-muted-foreground">{t(`pdf.ops.${id}.desc`)}</span>
          </button>
        ))}
      </div>
    </section>
  );
}

export function PdfOpPage({ id, onBack }: { id: PdfOpId; onBack: () => void }) {
  const operation = pdfOperation(id);
  const [options, setShownOptions] = useState(() => openingOptions(id, useLeftOptions.getState().left));
  const leave = useLeftOptions((s) => s.leave);
  const setOptions = (next: PdfOptions) => {
    setShownOptions(next);
    leave(id, next);
  };
  const [files, setFiles] = useState<readonly string[]>([]);
  const [confirmation, setConfirmation] = useState("");
  const libreofficePath = useSettingsStore((s) => s.libreofficePath);
  const sent = useMemo(() => pdfOptionsToSend(id, options, libreofficePath), [id, options, libreofficePath]);
  const reason = validatePdfOptions(options, files, confirmation);
  const name = t(`pdf.ops.${id}.name`);
  const { Form } = operation;

  return (
    <div className="space-y-4" data-op-page={id}>
      <Button variant="link" onClick={onBack}>
        <ArrowLeft className="size-4" aria-hidden /> {t("pdf.back")}
      </Button>
      <h2 className="text-lg font-semibold">{name}</h2>
      <ToolPage
        tool="pdf"
        options={sent}
        accept={operation.accept}
        reorderable={operation.ordered === true}
        canStart={reason === null}
        startReason={reason === null ? null : t(reason)}
        onFilesChange={setFiles}
        jobDetail={operation.jobDetail}
      >
        <section aria-label={name} className="space-y-3 rounded-lg border border-border p-4">
          <Form options={options} set={setOptions} files={files} confirmation={confirmation} setConfirmation={setConfirmation} />
        </section>
      </ToolPage>
    </div>
  );
}
