#pragma once
// String-table entries of the live test.
namespace quorvel::live {

inline constexpr int Entry_Live_Test = 2800;
inline constexpr int Entry_Start = 2801;
inline constexpr int Entry_Stop = 2802;
inline constexpr int Entry_Time_Out = 2803;
inline constexpr int Entry_Connection_Refused = 2804;
inline constexpr int Entry_Exception = 2805;
inline constexpr int Entry_Blocked = 2806;  // %d: consecutive errors
inline constexpr int Entry_Col_Rule = 2807;
inline constexpr int Entry_Col_Slave = 2808;
inline constexpr int Entry_Col_Function = 2809;
inline constexpr int Entry_Col_Requests = 2810;
inline constexpr int Entry_Col_Answers = 2811;
inline constexpr int Entry_Col_Last_Error = 2812;
inline constexpr int Entry_Col_Values = 2813;
inline constexpr int Entry_Col_Last_Answer = 2814;
inline constexpr int Entry_Col_Variable = 2815;
inline constexpr int Entry_Col_Value = 2816;
inline constexpr int Entry_No_Data = 2817;
inline constexpr int Entry_Outside_Area = 2818;
inline constexpr int Entry_Write = 2819;
inline constexpr int Entry_Confirm_Write = 2820;  // %s slave, %d unit, %d address, %s values
inline constexpr int Entry_Unknown_Type = 2821;
inline constexpr int Entry_Col_Status = 2822;
inline constexpr int Entry_Status_Ok = 2823;
inline constexpr int Entry_Status_Not_Run = 2824;
inline constexpr int Entry_Status_Written = 2825;
inline constexpr int Entry_Read_Rules = 2826;
inline constexpr int Entry_Write_Rules = 2827;
inline constexpr int Entry_Variables = 2828;
inline constexpr int Entry_Bad_Values = 2829;  // %d: number of values
inline constexpr int Entry_Reset = 2830;
inline constexpr int Entry_Status_Waiting = 2831;
inline constexpr int Entry_Write_Hint = 2832;

inline constexpr int Entry_Connect_Time_Out = 3000;
inline constexpr int Entry_Invalid_Answer = 3001;
inline constexpr int Entry_Connection_Closed = 3002;
inline constexpr int Entry_Stale_Since = 3003;  // %s: time of the last good answer
inline constexpr int Entry_Stale = 3004;
inline constexpr int Entry_Col_Request_Frame = 3005;
inline constexpr int Entry_Col_Answer_Frame = 3006;
inline constexpr int Entry_Save_Capture = 3007;
inline constexpr int Entry_Capture_Saved = 3008;  // %s: file, %d: frames
inline constexpr int Entry_Bad_Coil_Values = 3009;  // %d: number of values
inline constexpr int Entry_Capture_Files = 3010;
// The window's word for a Modbus unit id ("127.0.0.1:502 unit 1"); reports stay English.
inline constexpr int Entry_Unit = 3071;

}  // namespace quorvel::live
