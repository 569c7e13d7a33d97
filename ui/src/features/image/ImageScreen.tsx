import { useState } from "react";
import { ToolPage } from "../../tool/ToolPage";
import { ToolScreen } from "../../tool/ToolScreen";
import { canStartImage, IMAGE_ACCEPT, INITIAL_IMAGE_OPTIONS, type ImageOptions } from "./image.logic";
import { ImageOptionsPanel } from "./ImageOptionsPanel";

export function ImageScreen() {
  const [options, setOptions] = useState<ImageOptions>(INITIAL_IMAGE_OPTIONS);
  const [files, setFiles] = useState<readonly string[]>([]);
  return (
    <ToolScreen tool="image">
      <ToolPage tool="image" options={options} accept={IMAGE_ACCEPT} canStart={canStartImage(options)} onFilesChange={setFiles}>
        <ImageOptionsPanel options={options} onChange={setOptions} file={files[0] ?? null} />
      </ToolPage>
    </ToolScreen>
  );
}
