// The model behind the editor's template pane: the content templates of one
// rule set grouped under category rows, each row with a share between 0 and
// 1 of the proxies a populate fills, and the "<Empty>" row, whose share is
// the part that receives no template. The top-level rows and "<Empty>"
// always share out what the rule set can give: every rise of a share is
// funded by "<Empty>" and every fall handed back to it, a category row holds
// the sum of its template rows, and every change of a template row goes
// straight to the rule set.
//
// What the rule set holds and the table does not show (templates that are
// not usable, or whose row could not be made) keeps its share: that part is
// taken before anything is shared out, so that the table never offers a
// share the rule set would cut. After each write the row takes the share the
// rule set kept, so the two never drift apart. Shares that are not a number
// count as 0.
//
// The table is a plain object of the editor's thread, with no window and no
// stored form. Removing rows needs no memory; a row that cannot be made
// leaves its template where it was (in the rule set, counted as held).
#pragma once

#include <cstdint>

#include "RBTree.h"
#include "TLabel.h"
#include "TOVscatter.h"

class TemplateSelectionTable {
public:
    class Entry;
    class EntryTemplate;
    class EntryCategory;
    class EntryEmpty;
    using EntryTree = RBTree<Entry>;

    // The rows that one removal took out, chained through the rows
    // themselves, so that removing never needs memory.
    struct RemovedList {
        Entry* first = nullptr;
        Entry* last = nullptr;
        void append(Entry* row);
    };

    // Rows in display order, written into an array of known room.
    struct RowList {
        Entry** rows = nullptr;
        int32_t count = 0;
        int32_t room = 0;
        void append(Entry* row) {
            if (count < room) rows[count++] = row;
        }
    };

    // A row of the table. Virtual operations in slot order.
    class Entry {
    public:
        enum : int32_t { templateKind = 1, categoryKind = 2, emptyKind = 3 };

        Entry() : node(2) {}
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        // Adds the granted part of the change to the row's share and returns
        // it: a row funds a rise through its category, or from "<Empty>".
        virtual double adjust(double delta);
        virtual ~Entry() {}
        // 0 at the top and for "<Empty>", 1 below a category.
        virtual uint32_t getLevel() const { return level; }
        // The row itself, then the rows below it in order.
        virtual void collectRows(RowList& list) { list.append(this); }
        virtual int32_t getKind() const = 0;
        // The template rows the row stands for.
        virtual int32_t getTemplateCount() const { return 1; }
        // A borrowed view; valid while the row and its template live.
        virtual TLabelArg getName() const = 0;
        // Takes the row out of the table (once: a removed row has no table)
        // and appends it to the list; the caller deletes it.
        virtual void remove(RemovedList& list);
        virtual void setTable(TemplateSelectionTable* owner) { table = owner; }
        virtual double getShare() const { return share; }
        // Asks for a share (below 0 or not a number: 0; a rise is granted
        // as far as "<Empty>" can fund it) and returns the share it has now.
        virtual double setShare(double wanted);
        // A category passes it to every row below it.
        virtual void setShareAll(double wanted) { setShare(wanted); }

        TemplateSelectionTable* getTable() const { return table; }
        EntryCategory* getParent() const { return parent; }
        // Stores the parent and the iterator on the row's node; the level
        // follows the parent.
        void setParent(EntryCategory* category, const RBTreeIterator<Entry>& at);

    protected:
        friend class TemplateSelectionTable;
        friend class EntryCategory;

        // Unlinks the row's node from the tree that holds it and frees the
        // node; needs no memory.
        void unlinkNode();
        // A wanted share as the table takes it: not a number and below 0 give 0.
        static double sanitized(double wanted);

        TemplateSelectionTable* table = nullptr;
        EntryCategory* parent = nullptr;
        RBTreeIterator<Entry> node;
        double share = 0.0;
        uint32_t level = 0;
        Entry* nextRemoved = nullptr;
    };

    class EntryTemplate : public Entry {
    public:
        explicit EntryTemplate(TOVscatter::Template* held) : content(held) {}
        int32_t getKind() const override { return templateKind; }
        TLabelArg getName() const override;
        // Leaves the rule set first.
        void remove(RemovedList& list) override;
        // Also writes the rule set, then takes the share the rule set kept.
        double setShare(double wanted) override;

        TOVscatter::Template* getTemplate() const { return content; }
        // The share last written to the rule set, or read from it.
        double getWritten() const { return written; }

    private:
        friend class TemplateSelectionTable;
        friend class EntryCategory;
        // Writes the share when it differs from the one last written by more
        // than the threshold, then adopts what the rule set kept.
        void writeThrough();

        TOVscatter::Template* content;
        double written = 0.0;
    };

    class EntryCategory : public Entry {
    public:
        // Takes the name's text.
        EntryCategory(TemplateSelectionTable* owner, TLabel& key);
        // A key for look-ups: a view of the name, attached to no table.
        explicit EntryCategory(TLabelArg key);
        ~EntryCategory() override;  // deletes the rows still below it

        // Funded from "<Empty>"; while it redistributes its own new share,
        // the changes of its rows pass through unfunded.
        double adjust(double delta) override;
        void collectRows(RowList& list) override;
        int32_t getKind() const override { return categoryKind; }
        int32_t getTemplateCount() const override { return static_cast<int32_t>(childTemplateCount); }
        TLabelArg getName() const override { return TLabelArg(name); }
        // Removes its rows; the last one's removal removes the category.
        void remove(RemovedList& list) override;
        // Takes the share from "<Empty>" and spreads it over its rows.
        double setShare(double wanted) override;
        void setShareAll(double wanted) override;

        // Funds the row's share from "<Empty>" and links it below, in the
        // given node when one is given (then it cannot fail). The row gets
        // what was granted, without being funded a second time.
        bool addChild(Entry* child, EntryTree::Node* reuse = nullptr);
        // Unlinks the row (not deleting it) and hands its share back.
        void removeChild(Entry* child);
        bool hasNoChildren() const { return children.count() == 0; }
        bool isRedistributing() const { return redistributing; }
        uint32_t childCount() const { return children.count(); }

    private:
        friend class TemplateSelectionTable;
        // The share becomes the sum of the rows below, in order, so that
        // rounding never leaves a category apart from its rows.
        void settle();
        double childSum() const;

        TLabel name;
        EntryTree children;
        uint32_t childTemplateCount = 0;
        bool redistributing = false;
    };

    class EntryEmpty : public Entry {
    public:
        EntryEmpty();
        // Clamped to what the table can share out.
        double adjust(double delta) override;
        int32_t getKind() const override { return emptyKind; }
        TLabelArg getName() const override { return TLabelArg(name); }
        void remove(RemovedList&) override {}
        // Rescales every top-level row so that "<Empty>" ends at the share.
        double setShare(double wanted) override;

    private:
        friend class TemplateSelectionTable;
        TLabel name;
    };

    TemplateSelectionTable();
    TemplateSelectionTable(const TemplateSelectionTable&) = delete;
    TemplateSelectionTable& operator=(const TemplateSelectionTable&) = delete;
    // Deletes every row; writes nothing to the rule set.
    virtual ~TemplateSelectionTable();

    // Throws every row away and rebuilds the table from the rule set's
    // templates and shares (null: "<Empty>" alone, at 1).
    void setRuleSet(TOVscatter::RuleSet* bound);
    TOVscatter::RuleSet* getRuleSet() const { return ruleSet; }
    // Adds the templates to the rule set and to the table; the first
    // templates of a rule set are distributed evenly, later ones join at 0.
    // The array stays the caller's; an entry that is refused (held already,
    // not usable, no row to be had, no rule set) is set to null in it and
    // stays the caller's.
    void addTemplates(TOVscatter::Template** templates, int32_t n);
    // Every template row and "<Empty>" get the same share.
    void distributeEvenly();
    // Every row in display order, "<Empty>" last: a new array from the
    // allocate hook that the caller releases through the release hook (null
    // and 0 when it cannot be had). The rows stay the table's.
    Entry** getRows(int32_t* n);
    // Removes the given rows of this table and deletes every row removed,
    // once each, after all removals; "<Empty>" stays.
    void removeEntries(Entry* const* given, int32_t n);
    // The "<Empty>" row's name becomes a copy of the text.
    void setEmptyName(TLabelArg text);
    uint32_t getTemplateCount() const { return templateCount; }
    // Kinds first (templates, categories, "<Empty>"), then the names,
    // case-sensitive.
    static int32_t compareEntries(const Entry* key, const Entry* item, void* context);
    // Makes rows for the usable templates, each with the rule set's share;
    // what the rule set holds without a row counts as held.
    void addTemplatesToTable(TOVscatter::Template* const* templates, int32_t n);

    const EntryEmpty& emptyRow() const { return empty; }
    EntryEmpty& emptyRow() { return empty; }
    // The part of the rule set's shares that has no row.
    double getHiddenShare() const { return hiddenShare; }
    // What the rows and "<Empty>" share out: 1 less the hidden part.
    double ceiling() const;

private:
    // A row made ready before the rule set is asked, so that linking it
    // cannot fail.
    struct Prepared {
        EntryTemplate* row = nullptr;
        EntryTree::Node* rowNode = nullptr;
        EntryCategory* category = nullptr;
        bool newCategory = false;
        EntryTree::Node* categoryNode = nullptr;
    };
    bool prepare(TOVscatter::Template* content, Prepared& out);
    void discard(Prepared& prepared);
    void link(Prepared& prepared, double share);
    // Takes a share without a row out of "<Empty>".
    void hide(double share);
    double ruleSetShare(TOVscatter::Template* content) const;

    TOVscatter::RuleSet* ruleSet = nullptr;
    EntryTree rows;
    EntryEmpty empty;
    uint32_t templateCount = 0;
    double hiddenShare = 0.0;
};
