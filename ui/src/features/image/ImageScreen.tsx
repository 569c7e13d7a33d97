import { useState } from "react";
import { ScreenHeading } from "../../components/ScreenHeading";
import { textFor } from "../../texts/texts.logic";
import { ToolPage } from "../../tool/ToolPage";
import { canStartImage, IMAGE_ACCEPT, INITIAL_IMAGE_OPTIONS, type ImageOptions } from "./image.logic";
import { ImageOptionsPanel } from "./ImageOptionsPanel";

export function ImageScreen() {
  const [options, setOptions] = useState<ImageOptions>(INITIAL_IMAGE_OPTIONS);
  const [files, setFiles] = useState<readonly string[]>([]);
  return (
    <section className="mx-auto max-w-3xl space-y-4 p-6" data-screen="image">
      <ScreenHeading title={textFor("tools.image.name")} summary={textFor("tools.image.summary")} />
      <ToolPage tool="image" options={options} accept={IMAGE_ACCEPT} canStart={canStartImage(options)} onFilesChange={setFiles}>
        <ImageOptionsPanel options={options} onChange={setOptions} file={files[0] ?? null} />
      </ToolPage>
    </section>
  );
}
