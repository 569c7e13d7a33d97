import { Wrench } from "lucide-react";
import { PDF, defineOperation, needsNothing, noteForm } from "../operation";

export const repair = defineOperation({
  id: "repair",
  op: "repair",
  icon: Wrench,
  accept: PDF,
  defaults: (): { op: "repair" } => ({ op: "repair" }),
  validate: needsNothing,
  Form: noteForm("pdf.repair.note"),
});
