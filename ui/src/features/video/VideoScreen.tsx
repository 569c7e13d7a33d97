import { useMemo, useState } from "react";
import { ScreenHeading } from "../../components/ScreenHeading";
import { textFor } from "../../texts/texts.logic";
import { ToolPage } from "../../tool/ToolPage";
import { MediaDetail } from "./MediaDetail";
import { INITIAL_VIDEO_OPTIONS, normalizeVideoOptions, validateVideoOptions, type VideoOptions } from "./video.logic";
import { VideoOptionsPanel } from "./VideoOptionsPanel";

export function VideoScreen() {
  const [options, setOptions] = useState<VideoOptions>(INITIAL_VIDEO_OPTIONS);
  const sent = useMemo(() => normalizeVideoOptions(options), [options]);
  return (
    <section className="mx-auto max-w-3xl space-y-4 p-6" data-screen="video">
      <ScreenHeading title={textFor("tools.video.name")} summary={textFor("tools.video.summary")} />
      <ToolPage
        tool="video"
        options={sent}
        canStart={validateVideoOptions(options) === null}
        fileDetail={(path) => <MediaDetail path={path} />}
        reorderable={options.merge}
      >
        <VideoOptionsPanel options={options} onChange={setOptions} />
      </ToolPage>
    </section>
  );
}
