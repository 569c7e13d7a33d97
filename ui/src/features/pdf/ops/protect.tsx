import { Lock } from "lucide-react";
import { Note } from "../../../components/formControls";
import { textFor } from "../../../texts/texts.logic";
import { PasswordField } from "../formParts";
import { PDF, defineOperation, type OpFormProps } from "../operation";

const t = textFor;

export interface ProtectOptions {
  op: "protect";
  password: string;
}

function ProtectForm({ options, set, confirmation, setConfirmation }: OpFormProps<ProtectOptions>) {
  const { op } = options;
  return (
    <>
      <PasswordField label={t("pdf.password")} value={options.password} onChange={(password) => set({ op, password })} />
      <PasswordField label={t("pdf.confirm")} value={confirmation} onChange={setConfirmation} />
      <Note>{t("pdf.protectNote")}</Note>
    </>
  );
}

export const protect = defineOperation({
  id: "protect",
  op: "protect",
  icon: Lock,
  accept: PDF,
  defaults: (): ProtectOptions => ({ op: "protect", password: "" }),
  validate: ({ password }, _files, confirmation) => {
    if (!password) return "pdf.needPassword";
    if (confirmation === "") return "pdf.needConfirmation";
    return confirmation !== password ? "pdf.mismatch" : null;
  },
  Form: ProtectForm,
});
