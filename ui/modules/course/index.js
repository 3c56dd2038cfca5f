(function () {
  "use strict";
  // The course timetable (module `course`): a week of seven days against the lesson periods,
  // numbered from the term's first Monday. Rules live in QM_COURSE_TERM / _GRID / _FORM /
  // _PERIODS / _GRADES, markup in QM_COURSE_VIEW, dialogs in the editor, settings, lesson-time
  // and grade files; this file holds the view state and the events.

  const GRADE_ASK_DELAY_MS = 60;
  const DAY_CHECK_MS = 60000;

  // Asked once per application run, not per visit.
  let gradeAsked = false;

  const U = () => window.QM_UI;
  /** Selector of a course block by id (ids come from other clients and may hold anything). */
  const blockOf = (id) => `.course-block[data-id="${String(id).replace(/["\\]/g, "\\$&").replace(/\n/g, "\\a ")}"]`;
  const A = () => window.QM_ACTIONS;
  const T = () => window.QM_COURSE_TERM;
  const R = () => window.QM_COURSE_GRADES;

  function mount(body, api) {
    const { scope } = api;
    // View state of this visit: leaving the module forgets the chosen week and add mode.
    const view = {
      weekOverride: null,
      adding: false,
      lessons: window.QM_COURSE_PERIODS.load(),
      levels: R().BUILT_IN,
      day: U().todayStr(),
    };
    const today = () => new Date();
    const ctx = {
      scope,
      table: () => A().courseTable(),
      levels: () => view.levels,
      lessons: () => view.lessons,
      today,
      saved(ids) {
        view.adding = false;
        draw(ids.length ? blockOf(ids[0]) : null);
      },
      editLessons(done) {
        window.QM_COURSE_LESSONS.open({
          rows: view.lessons,
          saved(rows) {
            view.lessons = rows;
            draw();
            if (done) done();
          },
        });
      },
      openGrade: () => window.QM_COURSE_GRADE.open(ctx),
    };

    // The frame lets right-clicks through to views that have their own context menu.
    body.setAttribute("data-custom-context-menu", "");
    body.classList.add("course-view");

    function setTop(heading) {
      const adding = view.adding;
      api.setTop({
        title: heading.title,
        sub: heading.subtitle,
        actions: [
          adding
            ? { label: "取消直加", icon: "close", onClick: toggleAdding }
            : { label: "添加", icon: "plus", primary: true, onClick: toggleAdding },
          { label: "分享", icon: "share", onClick: share },
          { label: "设置", icon: "settings", onClick: () => window.QM_COURSE_SETTINGS.open(ctx) },
        ],
      });
    }

    const topButtons = () => (body.parentNode ? [...body.parentNode.querySelectorAll(".main-actions .btn")] : []);

    /**
     * Redraws the title row and the grid. The focused control keeps the focus across the redraw
     * (a sync may redraw at any moment); `focus` names another control to take it instead.
     */
    function draw(focus) {
      if (!body.isConnected) return;
      const active = document.activeElement;
      const keep = !focus && body.contains(active) ? focusKey(active) : null;
      const topAt = topButtons().indexOf(active);
      const table = A().courseTable();
      const heading = T().weekHeading(table, view.weekOverride, today());
      setTop(heading);
      body.innerHTML = window.QM_COURSE_VIEW.page({
        table, heading, lessons: view.lessons, adding: view.adding, today: U().todayStr(),
      });
      const target = topAt >= 0 ? topButtons()[topAt] : (focus || keep) && body.querySelector(focus || keep);
      if (target && !target.disabled) target.focus();
    }

    /** A selector that finds the same control after a redraw. */
    function focusKey(node) {
      if (node.dataset.id !== undefined) return blockOf(node.dataset.id);
      if (node.dataset.period) return `[data-weekday="${node.dataset.weekday}"][data-period="${node.dataset.period}"]`;
      if (node.dataset.c) return `[data-c="${node.dataset.c}"]`;
      return null;
    }

    function toggleAdding() {
      view.adding = !view.adding;
      draw();
      const btn = topButtons()[0];
      if (btn) btn.focus();
    }

    async function share() {
      const items = [["微信", "微信分享"], ["二维码", "二维码分享"], ["复制链接", "复制链接"]];
      const key = await window.QM_PROMPT.choose({
        title: "选择分享方式", items: items.map(([label], i) => ({ key: i, label })),
      });
      if (key !== null) U().toast(items[key][1] + "功能即将上线");
    }

    async function pickWeek() {
      const table = A().courseTable();
      const shown = T().currentWeek(table, view.weekOverride, today());
      const start = T().termStart(table);
      const week = await window.QM_PROMPT.choose({
        title: R().shownTableName(table, view.levels),
        intro: start ? `${start.getFullYear()}年` : "",
        cls: "course-week-sheet",
        items: T().weekCells(table, today()).map((c) => ({ key: c.week, label: c.label, note: c.range, active: c.week === shown })),
      });
      if (week === null || !body.isConnected) return;
      view.weekOverride = week;
      draw('[data-c="weeks"]');
    }

    function itemOf(node) {
      const id = node.dataset.id;
      return A().courseTable().items.find((c) => c.id === id) || null;
    }

    async function confirmDelete(block) {
      const item = itemOf(block);
      if (!item) return;
      const ok = await U().confirm({
        title: "删除课程", body: `确定删除「${item.name}」吗？`, okLabel: "删除", danger: true,
      });
      if (!ok) return;
      A().deleteCourse(item.id);
      U().toast("已删除");
      draw('[data-c="weeks"]');
    }

    scope.on(body, "click", (e) => {
      const block = e.target.closest(".course-block");
      if (block) {
        const item = itemOf(block);
        if (item) window.QM_COURSE_EDITOR.open(ctx, { item });
        return;
      }
      const act = e.target.closest("[data-c]");
      if (!act || act.disabled) return;
      const heading = T().weekHeading(A().courseTable(), view.weekOverride, today());
      switch (act.dataset.c) {
        case "prev":
        case "next":
          view.weekOverride = act.dataset.c === "prev" ? heading.prev : heading.next;
          draw(`[data-c="${act.dataset.c}"]`);
          break;
        case "weeks":
          pickWeek();
          break;
        case "add-at":
          window.QM_COURSE_EDITOR.open(ctx, {
            cell: { weekday: Number(act.dataset.weekday), period: Number(act.dataset.period) },
          });
          break;
        default:
      }
    });
    // Right-click, the menu key or Delete on a course asks to delete it. The view's right-clicks
    // are its own: elsewhere in the grid no platform menu shows either.
    scope.on(body, "contextmenu", (e) => {
      e.preventDefault();
      const block = e.target.closest(".course-block");
      if (block) confirmDelete(block);
    });
    scope.on(body, "keydown", (e) => {
      const block = e.target.closest && e.target.closest(".course-block");
      if (block && e.key === "Delete") {
        e.preventDefault();
        confirmDelete(block);
      }
    });

    scope.own(window.QM_STORE.subscribe(() => draw()));
    // Past midnight the highlighted day and the current week move on.
    scope.every(DAY_CHECK_MS, () => {
      if (U().todayStr() === view.day) return;
      view.day = U().todayStr();
      draw();
    });
    R().fetchLevels().then(scope.live((levels) => {
      if (!levels) return;
      view.levels = levels;
      draw();
    }));
    scope.after(GRADE_ASK_DELAY_MS, () => {
      if (!body.isConnected || !R().shouldAsk(A().courseTable(), gradeAsked)) return;
      gradeAsked = true;
      ctx.openGrade();
    });
    draw();
  }

  QM_REGISTRY.attach("course", { mount });
})();
