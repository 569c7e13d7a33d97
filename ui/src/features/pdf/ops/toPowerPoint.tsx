import { Presentation } from "lucide-react";
import { PDF, defineOperation, needsNothing, noteForm } from "../operation";

export const toPowerPoint = defineOperation({
  id: "toPowerPoint",
  op: "toSlides",
  icon: Presentation,
  accept: PDF,
  defaults: (): { op: "toSlides" } => ({ op: "toSlides" }),
  validate: needsNothing,
  Form: noteForm("pdf.toPowerPoint.note"),
});
