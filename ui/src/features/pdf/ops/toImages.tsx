import { Images } from "lucide-react";
import { textFor } from "../../../texts/texts.logic";
import { Menu } from "../formParts";
import { PDF, defineOperation, needsNothing, type OpFormProps } from "../operation";

const t = textFor;

export interface ToImagesOptions {
  op: "toImages";
  format: string;
  dpi: number;
}

function ToImagesForm({ options, set }: OpFormProps<ToImagesOptions>) {
  return (
    <>
      <Menu
        label={t("pdf.imageFormat")}
        value={options.format}
        choices={[
          { value: "png", text: "PNG" },
          { value: "jpg", text: "JPG" },
        ]}
        onChange={(format) => set({ ...options, format })}
      />
      <Menu
        label={t("pdf.dpi")}
        value={String(options.dpi)}
        choices={["72", "150", "300", "600"].map((d) => ({ value: d, text: d }))}
        onChange={(dpi) => set({ ...options, dpi: Number(dpi) })}
      />
    </>
  );
}

export const toImages = defineOperation({
  id: "toImages",
  op: "toImages",
  icon: Images,
  accept: PDF,
  defaults: (): ToImagesOptions => ({ op: "toImages", format: "png", dpi: 150 }),
  validate: needsNothing,
  Form: ToImagesForm,
});
