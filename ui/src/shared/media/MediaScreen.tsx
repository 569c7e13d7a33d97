import type { JobKind } from "../../bridge/api/jobs";
import { ToolPage, type ToolPageProps } from "../../tool/ToolPage";
import { ToolScreen } from "../../tool/ToolScreen";

/** A media tool's screen: its page starts the jobs while the options show no problem. */
export function MediaScreen<K extends JobKind>({ problem, ...page }: Omit<ToolPageProps<K>, "canStart"> & { problem: string | null }) {
  return (
    <ToolScreen tool={page.tool}>
      <ToolPage<K> canStart={problem === null} {...page} />
    </ToolScreen>
  );
}
