// The shortcut reference: every key, keypad key, pedal and mouse gesture of
// the live show, in the words the key router's behaviour is described with.
// Keys are named as on a PC keyboard.
#pragma once

#include <QString>

#include <vector>

namespace helpTexts {

// One line of the reference, as display text only. `key` is a label for the reader and cannot be
// parsed as a key sequence: "1 – 9" stands for nine keys, "Alt+M, Alt+P" for two shortcuts, and
// "Dạng sóng" is no key at all. The table fills the members by position and both are QString, so
// swapping their order would still compile and put the descriptions where the keys belong.
struct KeyRow {
    QString key;
    QString text;
};

// A heading with its rows, kept in display order. The heading is part of a row's meaning, since
// the same label can recur with another effect: "/" finds a song under the keyboard heading but
// replays the stopped one under the numeric keypad heading. A key label alone therefore does not
// identify a row.
struct Section {
    QString heading;
    std::vector<KeyRow> rows;
};

// Three columns; the third holds two sections.
inline const std::vector<std::vector<Section>>& columns()
{
    // Built on the first call and kept until the program ends; the language makes that first
    // initialisation happen once even if several threads arrive together. The nesting is column,
    // section, row: columns()[2][1] is the presenter and pedal section, and its rows[0] is the
    // next-page key. Another pair of braces at the outer level adds a column, one level in it adds
    // a section below the others. Times and levels such as 1 second or −12 dB are words inside the
    // strings, so they do not follow a changed setting by themselves.
    static const std::vector<std::vector<Section>> c = {
        {{QStringLiteral("BÀN PHÍM"),
          {
              {QStringLiteral("Space"),
               QStringLiteral(
                   "GO: phát bài trong ô KẾ TIẾP. Giữ phím không chạy nhiều bài; sau mỗi lần bấm khóa 1 giây")},
              {QStringLiteral("Esc"),
               QStringLiteral(
                   "Tắt dần bài đang phát. Bấm lần nữa: tắt nhanh trong nửa giây. Muốn hủy: bấm nút HỦY trên đồng hồ")},
              {QStringLiteral("Giữ Esc 1 s"), QStringLiteral("Dừng tất cả (cũng là F12)")},
              {QStringLiteral("Shift+Esc"), QStringLiteral("Dừng ngay, không tắt dần")},
              {QStringLiteral("Shift+→"), QStringLiteral("Phát bài kế tiếp (như Space)")},
              {QStringLiteral("Shift+←"), QStringLiteral("Về bài trước. Bài đã chạy quá 3 giây thì về đầu bài")},
              {QStringLiteral("⌫ Backspace"),
               QStringLiteral(
                   "Phát lại bài vừa bị tắt, từ đúng chỗ. Đang có nhạc thì phải giữ nửa giây. Làm lần nữa để về bài trước đó")},
              {QStringLiteral("1 – 9"), QStringLiteral("Hiệu ứng, luôn phát lại từ đầu")},
              {QStringLiteral("0"), QStringLiteral("Tắt mọi hiệu ứng")},
              {QStringLiteral("M"), QStringLiteral("Bật / tắt MC nói (hạ nhạc −12 dB). GO bài mới tự tắt")},
              {QStringLiteral("P"), QStringLiteral("Tạm dừng / phát tiếp")},
              {QStringLiteral("L"), QStringLiteral("Lặp bài đang phát (bật / tắt)")},
              {QStringLiteral("↑ ↓"), QStringLiteral("Chọn bài trong kho nhạc")},
              {QStringLiteral("Bấm 1 bài"),
               QStringLiteral(
                   "Chọn làm KẾ TIẾP, chưa phát; Space phát. Bấm đúp: phát ngay. ← →: sang cột bên, Return: chọn")},
              {QStringLiteral("Chuột phải"),
               QStringLiteral(
                   "Vào bài trong kho: sửa, xếp hàng chờ, nhóm, xóa khỏi kho. Vào chip nhóm: sửa danh sách và thứ tự bài trong nhóm (bấm đúp chip cũng mở), xếp cả nhóm vào hàng chờ, đổi tên, màu, xóa nhóm. Vào ô hiệu ứng: đổi file, chọn cả thư mục, đổi tên, màu, xóa. Xóa nào cũng hỏi lại trước")},
              {QStringLiteral("/ hoặc Ctrl+F"),
               QStringLiteral("Tìm bài (hoặc bấm chuột vào ô tìm). Chưa bấm vào ô thì gõ chữ không vào ô")},
              {QStringLiteral("Ctrl+E"), QStringLiteral("Sửa bài đang chọn")},
              {QStringLiteral("Ctrl+O"), QStringLiteral("Mở ô nạp nhạc")},
              {QStringLiteral("Ctrl+V"), QStringLiteral("Dán file đã chép trong trình quản lý file vào kho nhạc")},
              {QStringLiteral("Dạng sóng"), QStringLiteral("Kéo hoặc bấm đúp để tua. Kéo rồi thả ra ngoài thì hủy")},
              {QStringLiteral("Kéo thả"),
               QStringLiteral(
                   "Bài từ kho vào hàng chờ; dòng trong hàng chờ lên xuống để đổi chỗ. Bài vào chip nhóm để thêm vào nhóm, vào chip Nhóm (dấu cộng) để tạo nhóm mới. File .quorlist, .m3u vào cửa sổ: mở ô nhập danh sách phát. Thư mục vào ô hiệu ứng: gán lần lượt vào phím 1–9")},
          }}},
        {{QStringLiteral("ĐANG GÕ TRONG Ô TÌM BÀI"),
          {
              {QStringLiteral("Return"),
               QStringLiteral("Đang im thì phát ngay, đang có nhạc thì đưa lên làm bài chờ kế tiếp (Space phát)")},
              {QStringLiteral("Shift+Return"), QStringLiteral("Xếp vào hàng chờ")},
              {QStringLiteral("↑ ↓"), QStringLiteral("Chọn bài trong kết quả")},
              {QStringLiteral("Esc"), QStringLiteral("Thoát ô tìm. Không tắt nhạc; Esc ngay sau đó cũng không tắt")},
              {QStringLiteral("Alt+M, Alt+P"), QStringLiteral("Hạ nhạc, tạm dừng khi đang gõ")},
              {QStringLiteral("Alt+1…9"), QStringLiteral("Hiệu ứng khi đang gõ")},
              {QStringLiteral("Alt+0"), QStringLiteral("Tắt mọi hiệu ứng khi đang gõ")},
          }}},
        {{QStringLiteral("BÀN PHÍM SỐ RỜI (USB)"),
          {
              {QStringLiteral("Enter"), QStringLiteral("GO")},
              {QStringLiteral(". (dấu chấm)"), QStringLiteral("Tắt dần / tắt nhanh")},
              {QStringLiteral("1 – 9"), QStringLiteral("Hiệu ứng")},
              {QStringLiteral("0"), QStringLiteral("Tắt mọi hiệu ứng")},
              {QStringLiteral("+"), QStringLiteral("Bật / tắt MC nói")},
              {QStringLiteral("−"), QStringLiteral("Tạm dừng / phát tiếp")},
              {QStringLiteral("*"), QStringLiteral("Lặp bài đang phát")},
              {QStringLiteral("/"), QStringLiteral("Phát lại chỗ vừa tắt (đang có nhạc thì giữ nửa giây)")},
          }},
         {QStringLiteral("BÚT TRÌNH CHIẾU, BÀN ĐẠP CHÂN"),
          {
              {QStringLiteral("Trang sau"),
               QStringLiteral("GO (nút \"next\" của bút bấm slide, bàn đạp USB đặt phím PageDown)")},
          }}},
    };
    // Returned by reference to the one shared table. Binding it to a const reference costs
    // nothing, while a plain `auto` would copy all the nested vectors.
    return c;
}

} // namespace helpTexts
