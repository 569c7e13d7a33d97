import { FileDiff } from "lucide-react";
import { PDF, defineOperation, noteForm } from "../operation";

export const compare = defineOperation({
  id: "compare",
  op: "compare",
  icon: FileDiff,
  accept: PDF,
  ordered: true,
  defaults: (): { op: "compare" } => ({ op: "compare" }),
  validate: (_options, files) => (files.length === 2 ? null : "pdf.compare.two"),
  Form: noteForm("pdf.compare.note"),
});
