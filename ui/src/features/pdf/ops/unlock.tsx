import { LockOpen } from "lucide-react";
import { textFor } from "../../../texts/texts.logic";
import { PasswordField } from "../formParts";
import { PDF, defineOperation, type OpFormProps } from "../operation";

export interface UnlockOptions {
  op: "unlock";
  password: string;
}

function UnlockForm({ options: { op, password }, set }: OpFormProps<UnlockOptions>) {
  return <PasswordField label={textFor("pdf.password")} value={password} onChange={(typed) => set({ op, password: typed })} />;
}

export const unlock = defineOperation({
  id: "unlock",
  op: "unlock",
  icon: LockOpen,
  accept: PDF,
  defaults: (): UnlockOptions => ({ op: "unlock", password: "" }),
  validate: ({ password }) => (password ? null : "pdf.needPassword"),
  Form: UnlockForm,
});
