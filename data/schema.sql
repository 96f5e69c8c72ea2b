-- Tallyfern database: every table, the rows a new installation starts with,
-- and the indexes the everyday queries need.
--
-- Run once, as a whole, on a new and empty database; the prepared Data/Data.dll
-- is built from this file. The program itself never creates or alters tables.
--
-- Conventions:
-- * Amounts, prices, quantities and discounts are REAL: the program writes most
--   values as quoted text ('300.000000000'), and REAL affinity stores such text
--   as a number, so sum(), comparisons and ordering work numerically. Text that
--   is not a number (a mistyped discount) is kept as written.
-- * Counters and flags are INTEGER for the same reason ('0' becomes 0, so that
--   "PrintCount = PrintCount + 1" counts).
-- * Dates and times are TEXT "yyyy-MM-dd HH:mm:ss", compared as text.
-- * No foreign keys. Single use of user names and list entries is checked by
--   the windows that write them; receipt numbers and installation secrets are
--   also unique by index (added later, see the end of this file).
-- * Every row key is assigned by the database. AUTOINCREMENT never hands out a
--   key twice, not even that of the newest row after it was deleted, so
--   "order by id desc" always lists the newest row first.


-- ---------------------------------------------------------------------------
-- Receipts
-- ---------------------------------------------------------------------------

-- One row per receipt (header). Receipts in the recycle bin have IsDeleted = 1;
-- live ones have NULL (or 0), hence no default on the three delete columns.
CREATE TABLE tb_ReceiptMain (
    id                 INTEGER PRIMARY KEY AUTOINCREMENT,
    Selected           INTEGER DEFAULT 0,   -- check mark of the receipt grids, 0/1
    Status             TEXT,                -- a name from tb_Status; '作废' = void
    ReceiptNO          TEXT,
    ReceiptDate        TEXT,
    Paytype            TEXT,                -- ticked payment methods joined by '、'
    Accountant         TEXT,
    Cashier            TEXT,
    Creater            TEXT,
    TotalNum           REAL,
    TotalNumBig        TEXT,
    Total              REAL,
    TotalBig           TEXT,
    Actual             REAL,
    ActualBig          TEXT,
    Remark             TEXT,
    School             TEXT,
    Grade              TEXT,
    StudentName        TEXT,
    StudentPhone       TEXT,
    IDCard             TEXT,                -- text: leading zeros and the final X stay
    Address            TEXT,
    Major              TEXT,
    Teacher            TEXT,
    Classtime          TEXT,
    Classroom          TEXT,
    PrintCount         INTEGER DEFAULT 0,
    LastPrintMan       TEXT,
    LastPrintTime      TEXT,
    StatusEditCount    INTEGER DEFAULT 0,
    LastStatusEditor   TEXT,
    LastStatusEditTime TEXT,
    DataEditCount      INTEGER DEFAULT 0,
    LastDataEditor     TEXT,
    LastDataEditTime   TEXT,
    IsDeleted          INTEGER,
    DeleteTime         TEXT,
    Deleter            TEXT
);

-- The lines of a receipt, linked to the header by the receipt number.
-- SubTotalN / ActualSubTotalN hold one character each (a digit, '-', the money
-- symbol or nothing) for printing into digit boxes, so they stay TEXT.
CREATE TABLE tb_ReceiptDetail (
    Id                 INTEGER PRIMARY KEY AUTOINCREMENT,
    [index]            INTEGER,             -- line number 1, 2, 3 ... within the receipt
    ReceiptNO          TEXT,
    Code               TEXT,
    Name               TEXT,
    ProUnit            TEXT,
    Num                REAL,
    Price              REAL,
    Discount           REAL,                -- tenths: 10 = no discount, 8.5 = 85 %
    DiscountPrice      REAL,
    SubTotal           REAL,
    SubTotal12         TEXT,
    SubTotal11         TEXT,
    SubTotal10         TEXT,
    SubTotal9          TEXT,
    SubTotal8          TEXT,
    SubTotal7          TEXT,
    SubTotal6          TEXT,
    SubTotal5          TEXT,
    SubTotal4          TEXT,
    SubTotal3          TEXT,
    SubTotal2          TEXT,
    SubTotal1          TEXT,
    ActualSubTotal     REAL,
    ActualSubTotal12   TEXT,
    ActualSubTotal11   TEXT,
    ActualSubTotal10   TEXT,
    ActualSubTotal9    TEXT,
    ActualSubTotal8    TEXT,
    ActualSubTotal7    TEXT,
    ActualSubTotal6    TEXT,
    ActualSubTotal5    TEXT,
    ActualSubTotal4    TEXT,
    ActualSubTotal3    TEXT,
    ActualSubTotal2    TEXT,
    ActualSubTotal1    TEXT,
    Remark             TEXT
);

-- Every statement that touches one receipt is keyed by its number.
CREATE INDEX ix_ReceiptMain_ReceiptNO ON tb_ReceiptMain (ReceiptNO);
-- The history list and the statistics filter by period.
CREATE INDEX ix_ReceiptMain_ReceiptDate ON tb_ReceiptMain (ReceiptDate);
-- Lines are fetched per receipt in line order (printing, statistics).
CREATE INDEX ix_ReceiptDetail_ReceiptNO ON tb_ReceiptDetail (ReceiptNO, [index]);


-- ---------------------------------------------------------------------------
-- Receipt numbering: exactly one row, read as the first row and updated
-- without a condition, so the table has no key of its own.
-- ---------------------------------------------------------------------------
CREATE TABLE tb_ReceiptNO (
    CustomText  TEXT,      -- fixed prefix
    FormatDate  TEXT,      -- date pattern after the prefix; blank = none
    NumLong     INTEGER,   -- minimum counter digits
    OverAgain   INTEGER,   -- -1 = restart the counter every day, 0 = never
    CurrDay     INTEGER,   -- yyyyMMdd of the last draw
    CurrNum     INTEGER    -- counter of the last draw; the next draw probes from here
);

-- Numbers like SJ201809010001: prefix, the day, four counter digits, restarting
-- every day. CurrDay 0 makes the first draw a new day; CurrNum 1 keeps the first
-- number at 0001 even if daily restart is switched off before it is drawn.
INSERT INTO tb_ReceiptNO (CustomText, FormatDate, NumLong, OverAgain, CurrDay, CurrNum)
VALUES ('SJ', 'yyyyMMdd', 4, -1, 0, 1);


-- ---------------------------------------------------------------------------
-- Print settings: the one row id = 1.
-- ---------------------------------------------------------------------------
CREATE TABLE tb_Setting (
    id            INTEGER PRIMARY KEY AUTOINCREMENT,
    Title         TEXT,
    Label         TEXT,
    Remark        TEXT,
    TopMargin     INTEGER,   -- millimetres, may be negative
    LeftMargin    INTEGER,
    SgAddRows     INTEGER,   -- line rows of the entry grid
    DecimalDigits INTEGER,
    MoneySymbols  TEXT,
    ShowSgProduct TEXT,      -- stored as the words 'True' / 'False'
    Logo          BLOB,      -- JPEG data, NULL = no picture
    QRCode        BLOB
);

-- Five line rows: about what a receipt form on a third of an A4 sheet holds.
INSERT INTO tb_Setting (id, Title, Label, Remark, TopMargin, LeftMargin,
                        SgAddRows, DecimalDigits, MoneySymbols, ShowSgProduct,
                        Logo, QRCode)
VALUES (1, '收款收据',
        '第一联：存根  第二联：客户  第三联：记账',
        '本收据为收费凭证，请妥善保管；涂改无效。',
        0, 0, 5, 2, '¥', 'True', NULL, NULL);


-- ---------------------------------------------------------------------------
-- Users. Password holds an Argon2id hash string, never the password itself.
-- ---------------------------------------------------------------------------
CREATE TABLE tb_User (
    ID       INTEGER PRIMARY KEY AUTOINCREMENT,
    RealName TEXT,
    Password TEXT,
    Power    TEXT,   -- '超级管理员', '管理员' or '普通用户'
    Status   TEXT    -- '有效' or '失效'
);

-- Sign-in and the name check look accounts up by name.
CREATE INDEX ix_User_RealName ON tb_User (RealName);

-- The delivered account; its hash is that of the empty password.
INSERT INTO tb_User (RealName, Password, Power, Status)
VALUES ('超级管理员',
        '$argon2id$v=19$m=65536,t=2,p=1$huhzKESsR7qZlVVVOiJu8w$pkbRc1X1o2aRgWZdbfb/UvbMjJmjveZHURC0CUWULhU',
        '超级管理员', '有效');


-- ---------------------------------------------------------------------------
-- Students and fee items
-- ---------------------------------------------------------------------------
CREATE TABLE tb_Student (
    Id           INTEGER PRIMARY KEY AUTOINCREMENT,
    School       TEXT,
    Grade        TEXT,
    StudentName  TEXT,
    StudentPhone TEXT,
    IDCard       TEXT,
    Address      TEXT,
    Major        TEXT,
    Teacher      TEXT,
    Classtime    TEXT,
    Classroom    TEXT
);

-- Duplicate checks: saving a receipt compares school, class and name; the
-- workbook import compares class and name. Name first serves both.
CREATE INDEX ix_Student_Name ON tb_Student (StudentName, Grade, School);

CREATE TABLE tb_Product (
    Id            INTEGER PRIMARY KEY AUTOINCREMENT,
    Code          TEXT,
    Name          TEXT,
    ProUnit       TEXT,
    Price         REAL,
    Discount      REAL,
    DiscountPrice REAL,
    Remark        TEXT
);

-- Duplicate checks: saving a receipt and adding an item compare the name; the
-- workbook import compares name and code.
CREATE INDEX ix_Product_Name ON tb_Product (Name, Code);


-- ---------------------------------------------------------------------------
-- Lookup lists: twelve tables of the same shape. The entry window takes the
-- first row of each list as the preset of its box, so lists whose entries
-- belong to the school (schools, classes, courses, teachers, times, rooms,
-- accountants, cashiers, remarks) start empty rather than with a wrong preset.
-- ---------------------------------------------------------------------------
CREATE TABLE tb_School     (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);
CREATE TABLE tb_Grade      (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);
CREATE TABLE tb_Major      (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);
CREATE TABLE tb_Teacher    (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);
CREATE TABLE tb_Classtime  (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);
CREATE TABLE tb_Classroom  (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);
CREATE TABLE tb_Paytype    (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);
CREATE TABLE tb_Accountant (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);
CREATE TABLE tb_Cashier    (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);
CREATE TABLE tb_Remark     (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);
CREATE TABLE tb_Discount   (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);  -- tenths as text
CREATE TABLE tb_Status     (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);

-- Receipt statuses. The first row is the preset status of a new receipt, so
-- '正常' comes first; '作废' marks void receipts (drawn in red).
INSERT INTO tb_Status (Name) VALUES ('正常');
INSERT INTO tb_Status (Name) VALUES ('作废');
INSERT INTO tb_Status (Name) VALUES ('已退费');

-- Payment methods. A stored receipt ticks every method whose name occurs in its
-- payment text, so no name here may be part of another.
INSERT INTO tb_Paytype (Name) VALUES ('现金');
INSERT INTO tb_Paytype (Name) VALUES ('微信');
INSERT INTO tb_Paytype (Name) VALUES ('支付宝');
INSERT INTO tb_Paytype (Name) VALUES ('银行卡');
INSERT INTO tb_Paytype (Name) VALUES ('转账');

-- Discounts in tenths: 10 = full price, 8.8 = 88 % of the price.
INSERT INTO tb_Discount (Name) VALUES ('10');
INSERT INTO tb_Discount (Name) VALUES ('9.5');
INSERT INTO tb_Discount (Name) VALUES ('9');
INSERT INTO tb_Discount (Name) VALUES ('8.8');
INSERT INTO tb_Discount (Name) VALUES ('8.5');
INSERT INTO tb_Discount (Name) VALUES ('8');


-- ---------------------------------------------------------------------------
-- Interface texts. One TEXT column per caption the windows show; row 1 holds
-- the delivered wording, row 2 the school's wording (the one in use). Windows
-- replace every caption equal to a row-1 wording by the row-2 wording, and
-- receipt templates print row 2 as data set "t".
--
-- A column that captions a receipt field is named after that field, so the
-- template expression [t."StudentName"]：[d."StudentName"] prints caption and
-- value; the receipt remark and the line remark use the report aliases mRemark
-- and dRemark. The line number "序号" is SerialNo ("index" is a keyword).
-- Other captions get a short name by kind: Menu, Btn, Chk, Lbl, Item (layout
-- caption), Grp (group), Col (grid column), Form (window caption). A wording
-- shown by several windows has one column. No wording may be empty: an empty
-- row-1 wording would match every element without a caption.
-- Never name a column Logo or QRCode: those names are skipped as pictures.
-- ---------------------------------------------------------------------------
CREATE TABLE tb_Translate (
    Id                        INTEGER PRIMARY KEY AUTOINCREMENT,
    -- receipt header fields
    Status                    TEXT,
    Selected                  TEXT,
    ReceiptNo                 TEXT,
    ReceiptDate               TEXT,
    Paytype                   TEXT,
    Accountant                TEXT,
    Cashier                   TEXT,
    Creater                   TEXT,
    TotalNum                  TEXT,
    TotalNumBig               TEXT,
    Total                     TEXT,
    TotalBig                  TEXT,
    Actual                    TEXT,
    ActualBig                 TEXT,
    mRemark                   TEXT,
    School                    TEXT,
    Grade                     TEXT,
    StudentName               TEXT,
    StudentPhone              TEXT,
    IDCard                    TEXT,
    Address                   TEXT,
    Major                     TEXT,
    Teacher                   TEXT,
    Classtime                 TEXT,
    Classroom                 TEXT,
    PrintCount                TEXT,
    LastPrintMan              TEXT,
    LastPrintTime             TEXT,
    StatusEditCount           TEXT,
    LastStatusEditor          TEXT,
    LastStatusEditTime        TEXT,
    DataEditCount             TEXT,
    LastDataEditor            TEXT,
    LastDataEditTime          TEXT,
    DeleteTime                TEXT,
    Deleter                   TEXT,
    -- receipt line fields
    SerialNo                  TEXT,
    Code                      TEXT,
    Name                      TEXT,
    ProUnit                   TEXT,
    Num                       TEXT,
    Price                     TEXT,
    Discount                  TEXT,
    DiscountPrice             TEXT,
    SubTotal                  TEXT,
    ActualSubTotal            TEXT,
    dRemark                   TEXT,
    -- further grid column captions
    ColAddress                TEXT,
    ColTotalSum               TEXT,
    ColSalesNum               TEXT,
    -- main window menu
    MenuSystem                TEXT,
    MenuUserManager           TEXT,
    MenuEditPassword          TEXT,
    MenuOpenBackupFolder      TEXT,
    MenuTranslate             TEXT,
    MenuLogo                  TEXT,
    MenuQRCode                TEXT,
    MenuTemplate              TEXT,
    MenuSwitchTemplate        TEXT,
    MenuEditTemplate          TEXT,
    MenuRefreshTemplates      TEXT,
    MenuOpenTemplateFolder    TEXT,
    MenuBaseData              TEXT,
    MenuPayType               TEXT,
    MenuRemark                TEXT,
    MenuStudent               TEXT,
    MenuDiscount              TEXT,
    MenuProduct               TEXT,
    MenuStat                  TEXT,
    MenuHelper                TEXT,
    MenuHelp                  TEXT,
    MenuRecycleBin            TEXT,
    MenuContactQQ             TEXT,
    MenuContactWangWang       TEXT,
    MenuCalculator            TEXT,
    -- receipt entry window
    FormEdit                  TEXT,
    BtnCleanInput             TEXT,
    BtnCancelEdit             TEXT,
    BtnEditReceipt            TEXT,
    BtnSaveOnly               TEXT,
    BtnSavePreview            TEXT,
    BtnSavePrint              TEXT,
    GrpReceiptInfo            TEXT,
    GrpReceiptDetail          TEXT,
    MenuCleanStudent          TEXT,
    MenuCleanLine             TEXT,
    MenuCleanAllLines         TEXT,
    -- history list
    FormList                  TEXT,
    LblTo                     TEXT,
    BtnRefresh                TEXT,
    BtnPreview                TEXT,
    BtnPrint                  TEXT,
    BtnExport                 TEXT,
    MenuSetStatus             TEXT,
    MenuSaveGridStyle         TEXT,
    MenuRestoreGridStyle      TEXT,
    MenuDeleteAllGridStyle    TEXT,
    MenuDeleteSelectedReceipt TEXT,
    MenuDeleteAllReceipts     TEXT,
    -- recycle bin
    BtnSelectAll              TEXT,
    BtnSelectInvert           TEXT,
    BtnSelectNone             TEXT,
    BtnUnDelete               TEXT,
    LblDeletePassword         TEXT,
    BtnShiftDelete            TEXT,
    -- statistics
    ChkEndDate                TEXT,
    BtnStat                   TEXT,
    BtnExportReceipt          TEXT,
    BtnExportSale             TEXT,
    BtnExportTimetable        TEXT,
    MenuExpand                TEXT,
    MenuCollapse              TEXT,
    -- receipt numbering window
    LblReceiptNoUnique        TEXT,
    ItemCustomText            TEXT,
    ItemFormatDate            TEXT,
    ItemCurrNum               TEXT,
    ItemIncNumLong            TEXT,
    ChkOverAgain              TEXT,
    ItemPreview               TEXT,
    LblMsg                    TEXT,
    BtnSave                   TEXT,
    -- lookup lists, students, fee items
    ItemName                  TEXT,
    BtnDeleteAll              TEXT,
    BtnDelete                 TEXT,
    BtnClean                  TEXT,
    BtnEdit                   TEXT,
    BtnAdd                    TEXT,
    GrpEdit                   TEXT,
    GrpEditDiscount           TEXT,
    LblMsgColon               TEXT,
    BtnImport                 TEXT,
    ChkShowSgProductEdit      TEXT,
    -- print settings window
    ItemTitle                 TEXT,
    ItemLabel                 TEXT,
    ItemRemark                TEXT,
    ItemTopMargin             TEXT,
    ItemLeftMargin            TEXT,
    ItemSgAddRows             TEXT,
    ItemDecimalDigits         TEXT,
    ItemShortcutName          TEXT,
    LblShortcutNote           TEXT,
    ItemMoneySymbols          TEXT,
    ChkShowSgProduct          TEXT,
    -- logo and QR-code windows
    FormLogo                  TEXT,
    ItemPicture               TEXT,
    -- interface-text window
    FormTranslate             TEXT,
    LblTranslateSteps         TEXT,
    ChkModifyOldText          TEXT,
    ColFieldName              TEXT,
    ColTemplateExpr           TEXT,
    ColOldText                TEXT,
    ColNewText                TEXT,
    -- user and password windows
    LblUserRights             TEXT,
    ItemRealName              TEXT,
    ItemPower                 TEXT,
    ItemStatus                TEXT,
    ItemNewPassword           TEXT,
    ItemConfPassword          TEXT,
    BtnCancel                 TEXT,
    ItemOldPassword           TEXT,
    BtnClose                  TEXT,
    -- sign-in window
    LblRealName               TEXT,
    LblPassword               TEXT,
    LblTips                   TEXT,
    BtnLogin                  TEXT,
    MenuEncryptDB             TEXT,
    MenuDecryptDB             TEXT,
    -- import windows
    FormImportStudent         TEXT,
    FormImportProduct         TEXT,
    LblImportUsage            TEXT,
    ItemExcel                 TEXT,
    ItemImportOption          TEXT,
    ChkFirstTitle             TEXT,
    BtnStartImport            TEXT,
    GrpToImport               TEXT,
    ColRowNo                  TEXT,
    -- developer console
    FormDeveloper             TEXT,
    BtnExecute                TEXT
);

-- Row 1: the delivered wordings, one column a line.
INSERT INTO tb_Translate (Id) VALUES (1);
UPDATE tb_Translate SET
    -- receipt header fields
    Status                    = '单据状态',
    Selected                  = '选择',
    ReceiptNo                 = '单据编号',
    ReceiptDate               = '制单日期',
    Paytype                   = '付款方式',
    Accountant                = '会计',
    Cashier                   = '出纳',
    Creater                   = '制单人',
    TotalNum                  = '合计数量',
    TotalNumBig               = '合计数量（大写）',
    Total                     = '应收金额',
    TotalBig                  = '应收金额（大写）',
    Actual                    = '实收金额',
    ActualBig                 = '实收金额（大写）',
    mRemark                   = '收据备注',
    School                    = '学校信息',
    Grade                     = '班级信息',
    StudentName               = '学生姓名',
    StudentPhone              = '学生电话',
    IDCard                    = '身份证号',
    Address                   = '现住地址',
    Major                     = '上课内容',
    Teacher                   = '上课老师',
    Classtime                 = '上课时间',
    Classroom                 = '上课地点',
    PrintCount                = '打印次数',
    LastPrintMan              = '最后打印人',
    LastPrintTime             = '最后打印时间',
    StatusEditCount           = '状态修改次数',
    LastStatusEditor          = '最后修改状态人',
    LastStatusEditTime        = '最后修改状态时间',
    DataEditCount             = '单据修改次数',
    LastDataEditor            = '最后修改单据人',
    LastDataEditTime          = '最后修改单据时间',
    DeleteTime                = '删除时间',
    Deleter                   = '删除人',
    -- receipt line fields
    SerialNo                  = '序号',
    Code                      = '收费编号',
    Name                      = '收费名称',
    ProUnit                   = '单位',
    Num                       = '数量',
    Price                     = '原价',
    Discount                  = '折扣',
    DiscountPrice             = '折后价',
    SubTotal                  = '应收小计',
    ActualSubTotal            = '实收小计',
    dRemark                   = '明细备注',
    -- further grid column captions
    ColAddress                = '现在住址',
    ColTotalSum               = '合计金额',
    ColSalesNum               = '销量',
    -- main window menu
    MenuSystem                = '系统设置',
    MenuUserManager           = '用户管理',
    MenuEditPassword          = '修改密码',
    MenuOpenBackupFolder      = '打开备份目录',
    MenuTranslate             = '改变界面文字',
    MenuLogo                  = '设置Logo',
    MenuQRCode                = '设置二维码',
    MenuTemplate              = '模板管理',
    MenuSwitchTemplate        = '切换当前模板',
    MenuEditTemplate          = '修改当前模板',
    MenuRefreshTemplates      = '刷新模板列表',
    MenuOpenTemplateFolder    = '打开模板目录',
    MenuBaseData              = '基础资料',
    MenuPayType               = '收款方式',
    MenuRemark                = '备注',
    MenuStudent               = '学生信息',
    MenuDiscount              = '折扣设置',
    MenuProduct               = '收费项目',
    MenuStat                  = '单据统计',
    MenuHelper                = '帮助',
    MenuHelp                  = '使用帮助',
    MenuRecycleBin            = '单据回收站',
    MenuContactQQ             = '联系QQ客服',
    MenuContactWangWang       = '联系旺旺客服',
    MenuCalculator            = '计算器',
    -- receipt entry window
    FormEdit                  = '新增单据',
    BtnCleanInput             = '清空输入',
    BtnCancelEdit             = '取消修改',
    BtnEditReceipt            = '修改单据',
    BtnSaveOnly               = '仅保存单据',
    BtnSavePreview            = '保存并预览',
    BtnSavePrint              = '保存并打印',
    GrpReceiptInfo            = '收据信息',
    GrpReceiptDetail          = '单据明细',
    MenuCleanStudent          = '清空学生信息',
    MenuCleanLine             = '清空选中行',
    MenuCleanAllLines         = '清空全部行',
    -- history list
    FormList                  = '历史记录',
    LblTo                     = '至',
    BtnRefresh                = '刷新',
    BtnPreview                = '预览',
    BtnPrint                  = '打印',
    BtnExport                 = '导出',
    MenuSetStatus             = '修改单据状态为',
    MenuSaveGridStyle         = '保存显示格式',
    MenuRestoreGridStyle      = '恢复显示格式',
    MenuDeleteAllGridStyle    = '删除全部格式',
    MenuDeleteSelectedReceipt = '删除所选收据',
    MenuDeleteAllReceipts     = '删除全部收据',
    -- recycle bin
    BtnSelectAll              = '全选',
    BtnSelectInvert           = '反选',
    BtnSelectNone             = '全不选',
    BtnUnDelete               = '恢复数据',
    LblDeletePassword         = '删除密码',
    BtnShiftDelete            = '彻底删除',
    -- statistics
    ChkEndDate                = '结束日期',
    BtnStat                   = '统计',
    BtnExportReceipt          = '导出单据',
    BtnExportSale             = '导出销量',
    BtnExportTimetable        = '导出排课',
    MenuExpand                = '展开节点',
    MenuCollapse              = '收拢节点',
    -- receipt numbering window
    LblReceiptNoUnique        = '注意：单据编号不允许出现重复！',
    ItemCustomText            = '文本前缀',
    ItemFormatDate            = '日期格式',
    ItemCurrNum               = '当前递增数',
    ItemIncNumLong            = '递增数长度',
    ChkOverAgain              = '递增数每天都恢复从 1 开始',
    ItemPreview               = '编号预览',
    LblMsg                    = '提示',
    BtnSave                   = '保存',
    -- lookup lists, students, fee items
    ItemName                  = '名称',
    BtnDeleteAll              = '全部删除',
    BtnDelete                 = '删除',
    BtnClean                  = '清空',
    BtnEdit                   = '修改',
    BtnAdd                    = '增加',
    GrpEdit                   = '编辑',
    GrpEditDiscount           = '编辑（温馨提示：10 表示不打折，6 表示打六折，8 表示打八折，8.8 表示打八点八折）',
    LblMsgColon               = '提示:',
    BtnImport                 = '导入',
    ChkShowSgProductEdit      = '【收据编辑】界面显示快速选择产品列表',
    -- print settings window
    ItemTitle                 = '单据抬头:',
    ItemLabel                 = '右侧标签:',
    ItemRemark                = '下方备注(因三等分纸张空间小，默认不打印出来，如需要打印可联系客服修改模板):',
    ItemTopMargin             = '上边距(mm):',
    ItemLeftMargin            = '左边距(mm):',
    ItemSgAddRows             = '明细录入控件行数:',
    ItemDecimalDigits         = '小数点位数:',
    ItemShortcutName          = '桌面快捷方式名称:',
    LblShortcutNote           = '说明：若不填写则在打开软件时以软件名称自动创建',
    ItemMoneySymbols          = '小写金额符号:',
    ChkShowSgProduct          = '【新增单据】界面显示快速选择产品列表',
    -- logo and QR-code windows
    FormLogo                  = '设置 Logo',
    ItemPicture               = '图片',
    -- interface-text window
    FormTranslate             = '更改界面文字',
    LblTranslateSteps         = '操作步骤：1.更改新文字  2.点击保存按钮  3.重新打开软件',
    ChkModifyOldText          = '同时修改原文字',
    ColFieldName              = '字段名',
    ColTemplateExpr           = '显示数据模块（双击复制）',
    ColOldText                = '原文字（双击此列恢复右侧新文字）',
    ColNewText                = '新文字（该列可编辑）',
    -- user and password windows
    LblUserRights             = '1、只有【超级管理员】权限才能进入到本界面；2、只有【管理员】权限才能修改删除单据',
    ItemRealName              = '用户名',
    ItemPower                 = '权限',
    ItemStatus                = '状态',
    ItemNewPassword           = '新密码',
    ItemConfPassword          = '确认密码',
    BtnCancel                 = '取消',
    ItemOldPassword           = '旧密码',
    BtnClose                  = '关闭',
    -- sign-in window
    LblRealName               = '用户名:',
    LblPassword               = '密码:',
    LblTips                   = '默认无需密码，直接点击登录按钮',
    BtnLogin                  = '登录',
    MenuEncryptDB             = '加密数据库',
    MenuDecryptDB             = '解密数据库',
    -- import windows (the usage note spans two lines, joined by CR LF)
    FormImportStudent         = '批量导入学生信息',
    FormImportProduct         = '批量导入收费项目',
    LblImportUsage            = '使用说明: 模板为一个Excel文件，默认保存在本软件根目录下。'
                                || char(13, 10)
                                || '找到该文件，然后按照格式录入需要批量导入的数据，最后在这里选择模板，点击[开始导入]按钮。',
    ItemExcel                 = '选择模板:',
    ItemImportOption          = '导入选项:',
    ChkFirstTitle             = '第一行是标题，不导入',
    BtnStartImport            = '开始导入',
    GrpToImport               = '待导入',
    ColRowNo                  = '行号',
    -- developer console
    FormDeveloper             = '开发者维护',
    BtnExecute                = '执行'
WHERE Id = 1;

-- Row 2 starts as an exact copy of row 1. Copied through a scratch table with
-- SELECT *, so it cannot miss a column when columns are added above.
CREATE TEMP TABLE translate_copy AS SELECT * FROM tb_Translate WHERE Id = 1;
UPDATE translate_copy SET Id = 2;
INSERT INTO tb_Translate SELECT * FROM translate_copy;
DROP TABLE translate_copy;


-- ===========================================================================
-- Added after the first delivery. A database made before lacks these; when the
-- program opens a database whose user_version is below the one set at the end,
-- it runs every statement after the marker line below, in one transaction.
-- So each statement here must be safe to run on such a database: "if not
-- exists", no change to the tables above.
-- ===========================================================================
-- @added-later

-- Receipts removed for good from the recycle bin: one row per removed receipt,
-- written in the same transaction as the removal, so that the numbering audit
-- can still account for the number.
CREATE TABLE IF NOT EXISTS tb_ReceiptRemoval (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    ReceiptNO   TEXT,
    ReceiptDate TEXT,
    Status      TEXT,
    Total       REAL,
    Actual      REAL,
    StudentName TEXT,
    Creater     TEXT,
    DeleteTime  TEXT,   -- when it went to the recycle bin
    Deleter     TEXT,
    RemoveTime  TEXT,   -- when it was removed for good
    Remover     TEXT
);
CREATE INDEX IF NOT EXISTS ix_ReceiptRemoval_ReceiptDate ON tb_ReceiptRemoval (ReceiptDate);

-- Values that belong to this installation and travel with its database, one
-- row per name (the secret that signs receipt verification codes). Made when
-- first needed, never delivered: every school must have its own.
CREATE TABLE IF NOT EXISTS tb_Installation (
    id    INTEGER PRIMARY KEY AUTOINCREMENT,
    Name  TEXT,
    Value TEXT
);

-- A receipt number belongs to one receipt, and a name of tb_Installation to
-- one secret, whatever a program does wrong. A database that already holds a
-- number twice keeps its rows and goes on without the index (the upgrade
-- leaves out a unique index that its rows break); the numbering audit lists
-- such numbers.
CREATE UNIQUE INDEX IF NOT EXISTS ux_ReceiptMain_ReceiptNO ON tb_ReceiptMain (ReceiptNO);
CREATE UNIQUE INDEX IF NOT EXISTS ux_Installation_Name ON tb_Installation (Name) WHERE Value <> '';

-- The trail: one row for every change to a receipt (新建, 修改, 作废 and other
-- status changes, 打印, 删除 to the recycle bin, 恢复, 彻底删除), written in the
-- same transaction as the change. The program only ever adds rows; on the
-- shared store the desks' role may do nothing else.
CREATE TABLE IF NOT EXISTS tb_ReceiptLog (
    id         INTEGER PRIMARY KEY AUTOINCREMENT,
    ReceiptNO  TEXT,
    LogTime    TEXT,   -- yyyy-MM-dd HH:mm:ss
    UserName   TEXT,   -- the signed-in user's name
    Desk       TEXT,   -- the computer's name
    Action     TEXT,
    OldStatus  TEXT,
    NewStatus  TEXT,
    OldActual  REAL,
    NewActual  REAL,
    Reason     TEXT
);
CREATE INDEX IF NOT EXISTS ix_ReceiptLog_ReceiptNO ON tb_ReceiptLog (ReceiptNO);
CREATE INDEX IF NOT EXISTS ix_ReceiptLog_LogTime ON tb_ReceiptLog (LogTime);

-- Refunds (退费). A refund is a document of its own in tb_ReceiptMain and
-- tb_ReceiptDetail, under a number of its own and with negative amounts, so that
-- the lists, their sums, the statistics, printing and verification codes count
-- it as they count receipts. These tables say which stored documents are
-- refunds, of which receipt, and which of its lines they give back. Rows are
-- only added: a refund that is voided or binned stops counting through its
-- document, as a receipt does.
CREATE TABLE IF NOT EXISTS tb_Refund (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    RefundNO    TEXT,   -- the refund's own number (its tb_ReceiptMain.ReceiptNO)
    OriginalNO  TEXT,   -- the receipt refunded
    RefundTime  TEXT,
    Refunder    TEXT,
    Reason      TEXT,
    Amount      REAL    -- given back, positive (the refund's Actual is its negative)
);
CREATE UNIQUE INDEX IF NOT EXISTS ux_Refund_RefundNO ON tb_Refund (RefundNO);
CREATE INDEX IF NOT EXISTS ix_Refund_OriginalNO ON tb_Refund (OriginalNO);

-- One row per refunded line: the original's line ([index]) and what of it was
-- given back. Num 0 with an amount: money given back without lessons.
CREATE TABLE IF NOT EXISTS tb_RefundDetail (
    id            INTEGER PRIMARY KEY AUTOINCREMENT,
    RefundNO      TEXT,
    RefundIndex   INTEGER,   -- [index] of the refund's own line
    OriginalNO    TEXT,
    OriginalIndex INTEGER,
    Num           REAL,
    Amount        REAL       -- positive
);
CREATE INDEX IF NOT EXISTS ix_RefundDetail_OriginalNO ON tb_RefundDetail (OriginalNO, OriginalIndex);

-- Refund numbers: this prefix in place of the receipt rule's, then the receipt
-- rule's date part and counter width, with a counter of its own. One row, drawn
-- while the receipt numbering row is locked. Title is printed as the refund's
-- title, WordsPrefix before its amount in capital numerals (退叁佰元整).
CREATE TABLE IF NOT EXISTS tb_RefundNO (
    CustomText  TEXT,
    Title       TEXT,
    WordsPrefix TEXT,
    CurrDay     INTEGER,
    CurrNum     INTEGER
);
INSERT INTO tb_RefundNO (CustomText, Title, WordsPrefix, CurrDay, CurrNum)
SELECT 'TF', '退费单', '退', 0, 1 WHERE NOT EXISTS (SELECT 1 FROM tb_RefundNO);

-- The cashier's daily closings (日结): one row per confirmed closing of a day,
-- for one operator (the receipts' Creater) or for all ('' in Operator), and
-- one row per payment method of it. Only ever added: a day closed again after
-- changes gets a further closing (ClosingNO RJyyyyMMdd-2 …).
CREATE TABLE IF NOT EXISTS tb_DailyClosing (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    ClosingNO   TEXT,
    ClosingDay  TEXT,      -- yyyy-MM-dd
    Operator    TEXT,      -- '' = every operator
    ClosedBy    TEXT,
    ClosedTime  TEXT,      -- yyyy-MM-dd HH:mm:ss
    Desk        TEXT,
    Receipts    INTEGER,   -- live receipts (refunds not included)
    Voided      INTEGER,
    Refunds     INTEGER,
    InBin       INTEGER,
    FirstNO     TEXT,
    LastNO      TEXT,
    Gaps        INTEGER,
    Received    REAL,      -- the live receipts' 实收
    Refunded    REAL,      -- the live refunds', negative
    Expected    REAL,      -- to hand over: Received + Refunded
    Counted     REAL,      -- NULL when nothing was counted
    Difference  REAL,
    Remark      TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS ux_DailyClosing_ClosingNO ON tb_DailyClosing (ClosingNO);
CREATE INDEX IF NOT EXISTS ix_DailyClosing_ClosingDay ON tb_DailyClosing (ClosingDay);
CREATE TABLE IF NOT EXISTS tb_DailyClosingLine (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    ClosingNO   TEXT,
    Paytype     TEXT,      -- as the receipts name it; methods joined by '、' for receipts paid several ways
    Receipts    INTEGER,
    Refunds     INTEGER,
    Received    REAL,
    Refunded    REAL,
    Expected    REAL,
    Counted     REAL,      -- NULL: not counted
    Difference  REAL
);
CREATE INDEX IF NOT EXISTS ix_DailyClosingLine_ClosingNO ON tb_DailyClosingLine (ClosingNO);

PRAGMA user_version = 4;
