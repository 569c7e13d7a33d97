import { Combine } from "lucide-react";
import { PDF, defineOperation, noteForm } from "../operation";

export const merge = defineOperation({
  id: "merge",
  op: "merge",
  icon: Combine,
  accept: PDF,
  ordered: true,
  defaults: (): { op: "merge" } => ({ op: "merge" }),
  validate: (_options, files) => (files.length >= 2 ? null : "pdf.mergeTwo"),
  Form: noteForm("pdf.orderNote"),
});
