import { describe, expect, it } from "vitest";
import {
  ab_conclusion,
  b_options,
  basis_records_text,
  basis_text,
  content_option_label,
  latest_of_type,
  p_value_text,
  pdca_stage_label,
  percent,
  suggestion_controls,
  suggestion_status_view,
} from "./logic";
import type { ContentOption, Suggestion } from "./types";

describe("A/B conclusion", () => {
  it.each([
    [{ winner: "b", status: "completed" }, "版本 B 胜出"],
    [{ winner: "a", status: "running" }, "版本 A 胜出"],
    [{ winner: null, status: "completed" }, "无显著差异"],
    [{ winner: null, status: "running" }, "观察中"],
  ] as const)("%o reads %s", (test, text) => {
    expect(ab_conclusion(test)).toBe(text);
  });
});

describe("B version choices", () => {
  const option = (content_id: string, topic_id: string | null): ContentOption => ({
    content_id,
    title: content_id,
    topic_id,
    topic_title: topic_id ? `选题 ${topic_id}` : null,
  });
  const options = [option("c1", "t1"), option("c2", "t1"), option("c3", "t2"), option("c4", null), option("c5", "t1")];
  const ids = (list: ContentOption[]) => list.map((o) => o.content_id);

  it.each([
    ["A with a topic allows only that topic's other items", "c1", ["c2", "c5"]],
    ["A without a topic allows every other item", "c4", ["c1", "c2", "c3", "c5"]],
    ["no A yet allows everything", "", ["c1", "c2", "c3", "c4", "c5"]],
    ["A alone in its topic leaves nothing", "c3", []],
  ])("%s", (_name, a, expected) => {
    expect(ids(b_options(options, a))).toEqual(expected);
  });

  it("labels an option with its topic when it has one", () => {
    expect(content_option_label(options[0])).toBe("c1（选题 t1）");
    expect(content_option_label(options[3])).toBe("c4");
  });
});

describe("latest suggestion of a type", () => {
  const s = (id: string, type: string): Suggestion =>
    ({ id, type, title: id, status: "pending", created_at: "", adopted_at: null, rolled_back_at: null, detail: {} });

  it("is the first of that type in the service's order, even behind newer ones of other types", () => {
    const list = [s("r2", "rhythm"), s("p1", "pdca"), s("f2", "feedback"), s("f1", "feedback")];
    expect(latest_of_type(list, "feedback")?.id).toBe("f2");
    expect(latest_of_type(list, "rhythm")?.id).toBe("r2");
    expect(latest_of_type(list, "ab")).toBeNull();
  });
});

describe("suggestion controls and badges", () => {
  it.each([
    ["pending", ["adopt", "dismiss"], "待采纳", "secondary"],
    ["adopted", ["rollback"], "已采纳", "success"],
    ["rolled_back", [], "已回退", "warning"],
    ["dismissed", [], "已忽略", "outline"],
    ["archived", [], "archived", "outline"],
  ])("%s offers %o", (status, controls, label, variant) => {
    expect(suggestion_controls(status)).toEqual(controls);
    expect(suggestion_status_view(status)).toEqual({ label, variant });
  });

  it("shows an unknown PDCA stage raw", () => {
    expect(pdca_stage_label("check")).toBe("检查");
    expect(pdca_stage_label("review")).toBe("review");
    expect(pdca_stage_label("toString")).toBe("toString");
  });
});

describe("figures", () => {
  it.each([
    [0.0601, "6.01%"],
    [0, "0.00%"],
    [1, "100.00%"],
    [Number.NaN, "—"],
    [Number.POSITIVE_INFINITY, "—"],
    [null, "—"],
    [undefined, "—"],
  ])("ratio %s shows %s", (ratio, text) => {
    expect(percent(ratio)).toBe(text);
  });

  it.each([
    [0.973955, "0.9740"],
    [0.0002247, "0.0002"],
    [0.00002, "< 0.0001"],
    [null, "—"],
    [Number.NaN, "—"],
  ])("p value %s shows %s", (p, text) => {
    expect(p_value_text(p)).toBe(text);
  });

  it("joins basis records and strings, or shows a dash", () => {
    expect(
      basis_records_text([
        { weekday: "周一", publish_time: "2026-12-14 02:00", clicks: 600, leads: 72 },
        { weekday: "周二", publish_time: "2026-12-15 03:00", clicks: 250, leads: 30 },
      ]),
    ).toBe("周一 2026-12-14 02:00（点击 600 / 留资 72）；周二 2026-12-15 03:00（点击 250 / 留资 30）");
    expect(basis_records_text([])).toBe("—");
    expect(basis_records_text(undefined)).toBe("—");
    expect(basis_text(["选题 9 个", "已写权重 5 个"])).toBe("选题 9 个 / 已写权重 5 个");
    expect(basis_text([])).toBe("—");
  });
});
