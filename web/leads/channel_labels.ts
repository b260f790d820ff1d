// The channels a lead or a tracked action came through, named the same way on the
// lead pool, the attribution report and the dashboard. A code the page does not know
// is shown as it came, so a new channel on the service never disappears from view.
export const CHANNEL_LABELS: Readonly<Record<string, string>> = {
  landing_page: "落地页",
  wecom: "企微",
  x_twitter: "X",
  zhihu: "知乎",
  organic: "自然流量",
  paid: "付费流量",
  offline: "线下",
};

export function channel_label(code: string): string {
  return Object.hasOwn(CHANNEL_LABELS, code) ? CHANNEL_LABELS[code] : code;
}
