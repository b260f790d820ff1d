import { describe, expect, it } from "vitest";
import { category_label, unread_badge_text } from "./notifications";
import { export_file_name, format_size } from "./privacy";

describe("notification texts", () => {
  it.each([[0, ""], [1, "1"], [99, "99"], [100, "99+"], [120, "99+"]])("badge for %i is %j", (count, text) => {
    expect(unread_badge_text(count)).toBe(text);
  });
  it.each([["system", "系统"], ["billing_refund", "退款"], ["task", "任务"], ["promo", "通知"]])("category %s", (category, label) => {
    expect(category_label(category)).toBe(label);
  });
});

describe("export files", () => {
  it.each([[0, "0 B"], [500, "500 B"], [1023, "1023 B"], [1024, "1.0 KB"], [1536, "1.5 KB"], [1048576, "1.0 MB"], [5767168, "5.5 MB"]])(
    "%i bytes -> %s",
    (bytes, text) => {
      expect(format_size(bytes)).toBe(text);
    },
  );
  it("names a file without a name after the id's first eight characters", () => {
    expect(export_file_name({ id: "abcdef12-3456", file_name: null })).toBe("data-export-abcdef12.json");
    expect(export_file_name({ id: "abcdef12-3456", file_name: "mine.json" })).toBe("mine.json");
  });
});
