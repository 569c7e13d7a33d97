import { Droplet } from "lucide-react";
import { PDF, defineOperation } from "../operation";
import { StampPanel } from "../StampPanel";
import { stampReason, type StampOptions } from "../stamp.logic";

export const watermark = defineOperation({
  id: "watermark",
  op: "stamp",
  icon: Droplet,
  accept: PDF,
  defaults: (): StampOptions => ({ op: "stamp", card: "watermark", spec: { watermark: { text: "", opacity: 0.15 } } }),
  validate: stampReason,
  Form: StampPanel,
});
