import { FileText } from "lucide-react";
import { FillPanel } from "../FillPanel";
import type { FillOptions } from "../fill.logic";
import { blank } from "../formPieces.logic";
import { PDF, defineOperation, onlyFile, type OpFormProps } from "../operation";

function FillForm({ options, set, files }: OpFormProps<FillOptions>) {
  return <FillPanel options={options} set={set} file={onlyFile(files)} />;
}

export const fill = defineOperation({
  id: "fill",
  op: "fill",
  icon: FileText,
  accept: PDF,
  defaults: (): FillOptions => ({ op: "fill", spec: { values: {}, texts: [] } }),
  validate: ({ spec }, files) => {
    if (files.length > 1) return "pdf.onlyOne";
    if (files.length === 0) return "pdf.pickOne";
    const images = spec.images ?? [];
    const shapes = spec.shapes ?? [];
    // An empty text box adds nothing to the page yet: until something else does, the
    // user is told what can be done rather than what this box lacks.
    const written = spec.texts.filter((t) => !blank(t.text));
    if (Object.keys(spec.values).length + written.length + images.length + shapes.length === 0) return "pdf.fill.nothing";
    if (images.some((i) => i.path === "")) return "pdf.fill.needPicture";
    if (shapes.some((s) => s.x + s.w > 1 || s.y + s.h > 1)) return "pdf.fill.offPage";
    if (spec.texts.some((t) => blank(t.text))) return "pdf.stamp.needText";
    return null;
  },
  Form: FillForm,
});
