import { FileInput } from "lucide-react";
import { PICTURES, defineOperation, needsNothing, noteForm } from "../operation";

export const fromImages = defineOperation({
  id: "fromImages",
  op: "fromImages",
  icon: FileInput,
  accept: PICTURES,
  ordered: true,
  defaults: (): { op: "fromImages" } => ({ op: "fromImages" }),
  validate: needsNothing,
  Form: noteForm("pdf.orderNote"),
});
